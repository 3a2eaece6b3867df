#pragma once
// The animated screen backgrounds. AtmosphereBackground has three modes:
// time of day (aurora bands in the day or night palette), accent (three
// drifting blobs tinted by the screen's accent and the background variant)
// and plain black. ZemiBackground draws three drifting orbs in one colour.
// The moving layer is redrawn only at a new animation step and is cached, so
// the content above repaints independently.

#include <QPointer>
#include <QWidget>
#include <optional>

#include "ui/kit/cached_layer.h"
#include "ui/kit/themes/time_of_day_builder.h"
#include "ui/runtime/ambient_animated_builder.h"

namespace cv::ui {

class AtmosphereBackground : public QWidget {
    Q_OBJECT
public:
    enum class Mode { timeOfDay, accent, plain };
    static constexpr qint64 kAuroraLoopMs = 12'000;
    static constexpr qint64 kAuroraSteps = 288;
    static constexpr qint64 kMeshLoopMs = 60'000;
    // Four steps a second: the fastest blob moves about 10 px a step, which
    // changes no pixel of its 800 px wide gradient by a whole colour level,
    // while each step redraws the whole screen and everything over it.
    static constexpr qint64 kMeshSteps = 240;
    // The canvas-drawn layers (the accent mode's blobs and scrim) are soft
    // gradients only: drawn at a quarter of the size and enlarged, they look
    // the same and keep their gradient sprites a sixteenth of the memory. The
    // aurora is written at full size by its own rasteriser.
    static constexpr double kRenderScale = 0.25;

    // Every screen in accent or plain mode passes dim 0.4, the time-of-day
    // screens 1.0.
    AtmosphereBackground(std::optional<QColor> accentColor, bool timeOfDay, double dim, QWidget *parent = nullptr);
    ~AtmosphereBackground() override;

    Mode mode() const { return _mode; }
    // The screen's content, laid over the background (the background takes it).
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    void setAccentColor(const QColor &color);
    // Stepped value of the moving layer (tests, benchmarks).
    double steppedValue() const;
    // Memory of the cached layer (tests, benchmarks).
    qsizetype layerBytes() const { return _layer.bytes(); }
    // The part of the area the aurora's motion can change.
    static QRectF auroraRegion(QSizeF size);
    // Renders every layer onto `canvas` as it stands now.
    void paintLayers(Canvas &canvas, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The motion pauses while the background is not on screen (a window
    // hidden to the tray or minimised) and goes on from where it stood; the
    // cached layer is let go meanwhile (a page covered by another keeps none).
    void hideEvent(QHideEvent *event) override;

private:
    void _renderLayers(Canvas &canvas, QSizeF size) const;

    Mode _mode;
    std::optional<QColor> _accent;
    double _dim;
    AnimationController *_clock = nullptr;
    AmbientAnimatedBuilder *_stepper = nullptr;
    TimeOfDayBuilder *_palette = nullptr;
    CachedLayer _layer;
    QPointer<QWidget> _content;
};

class ZemiBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kLoopMs = 12'000;
    static constexpr qint64 kSteps = 240;

    explicit ZemiBackground(const QColor &color, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    double steppedValue() const { return _stepper->value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    AnimationController *_clock;
    AmbientAnimatedBuilder *_stepper;
};

} // namespace cv::ui
