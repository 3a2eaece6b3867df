#pragma once
// Three small animated controls of the orbit motif: the roulette button, the
// like flame and the zemi spinner. A control's box is its area alone; a glow
// that reaches beyond it is painted by an OverflowLayer (see glowReach()).

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/kit/painters/control_painters.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

class RouletteFab : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 62;
    static constexpr qint64 kOrbitMs = 10'000;
    // 15 repaints a second: the outer arcs (radius 29) move about 1.2 px a step.
    static constexpr qint64 kOrbitSteps = 150;
    explicit RouletteFab(const QColor &color, std::function<void()> onTap = nullptr, QWidget *parent = nullptr);
    // How far the disc's glow reaches beyond the 62 × 62 box.
    QMargins glowReach() const;
    double progress() const { return _orbitSteps.value(); }
    // Draws the 62 × 62 area onto `canvas` (the glow clipped at its edge).
    void paintArea(Canvas &canvas) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // The disc over the turning arcs: its glow, fill, rim and icon.
    void _paintDisc(Canvas &canvas) const;

    QColor _color;
    QImage _disc; // _paintDisc as last drawn (null: due)
    std::function<void()> _onTap;
    AnimationController _orbit{kOrbitMs, this};
    AmbientAnimatedBuilder _orbitSteps{&_orbit, kOrbitSteps, this};
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _glow;
};

class ZemiFlameButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kArea = 44;
    static constexpr qint64 kLevelMs = 650;
    static constexpr qint64 kIdleMs = 2600;
    // The idle sway moves the arcs by about a pixel over its whole way: drawn
    // in 39 steps a way (15 a second) it looks the same as on every frame.
    static constexpr qint64 kIdleSteps = 39;
    ZemiFlameButton(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap = nullptr,
                    QWidget *parent = nullptr);

    // The host's like state; a new level animates from the level shown.
    void setState(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap);
    double shownLevel() const { return _level.value(); }
    SignalArcPainter signalParams() const;
    FlameLook look() const;
    // How far the halo reaches beyond the 44 × 44 box.
    QMargins glowReach() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _changed();
    // The match orbit turns only while it is drawn.
    void _syncOrbit();
    void _syncCursor();

    std::optional<QColor> _color;
    bool _matched;
    std::function<void()> _onTap;
    AnimatedValue _level;
    AnimationController _idle{kIdleMs, this};
    AmbientAnimatedBuilder _idleSteps{&_idle, kIdleSteps, this};
    AnimationController _orbit{6000, this};
    // The layer lives in the parent, which may delete it first.
    QPointer<OverflowLayer> _glow;
};

class ZemiSpinner : public QWidget {
    Q_OBJECT
public:
    ZemiSpinner(const QColor &color, double size, const QString &caption = {}, QWidget *parent = nullptr);
    QString shownCaption() const;

private:
    class Square;
    StyledText *_caption = nullptr;
};

} // namespace cv::ui
