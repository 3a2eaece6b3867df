#pragma once
// The orbit motif outside the chat painters: the stage, its centre icon, the
// empty-list body with its pulsing dots, the list spinner and the trash icon.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "ui/kit/painters/orbit_stage_painters.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

class OrbitStage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSpinMs = 14'000;
    // 30 repaints a second: the fastest dot (radius 104) moves about 1.5 px a
    // step, so the slow turn does not need every display frame.
    static constexpr qint64 kSpinSteps = 420;
    OrbitStage(const QColor &color, const QColor &secondaryColor, double size, QWidget *parent = nullptr);

    // 0 at rest, 1 shrunk and faded (values outside 0..1 overshoot).
    void setCollapse(double collapse);
    void setSpinOffset(double turns);
    // The centre view, neither scaled nor faded (the stage takes it).
    void setChild(QWidget *child);
    OrbitStagePainter params() const;
    // What a step of the turn repaints: the view but the centre square the
    // child sits in.
    QRegion motionRegion() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor _color, _secondary;
    double _collapse = 0, _spinOffset = 0;
    AnimationController _spin{kSpinMs, this};
    AmbientAnimatedBuilder _spinSteps{&_spin, kSpinSteps, this};
    OrbitStagePainter _painted;
    QImage _frame;             // the stage as drawn for _framed
    OrbitStagePainter _framed; // what _frame shows (none while it is null)
    QPointer<QWidget> _child;
};

class OrbitThemeIcon : public QWidget {
    Q_OBJECT
public:
    OrbitThemeIcon(const QString &icon, const QColor &color, QWidget *parent = nullptr);
    void set(const QString &icon, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _paintIcon(QPainter &painter) const;

    QString _icon;
    QColor _color;
    QImage _drawn; // the icon as last drawn (null: due)
};

class AmbientPulse : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kPeriodMs = 2600;
    static constexpr int kDot = 5;
    static constexpr int kGap = 12;
    // 30 repaints a second: a dot's opacity moves at most about 4 levels a step.
    static constexpr qint64 kSteps = 78;
    explicit AmbientPulse(const QColor &color, QWidget *parent = nullptr);
    double value() const { return _steps.value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Dot `index` of the row whose box starts at `origin`.
    static QRectF _dotRect(QPointF origin, int index);
    static BoxShadow _dotShadow(const QColor &color, double opacity);
    // One dot's glow at full strength, at the device pixel ratio.
    const QImage &_glowSprite(qreal ratio);

    QColor _color;
    QImage _glow;
    AnimationController _clock{kPeriodMs, this};
    AmbientAnimatedBuilder _steps{&_clock, kSteps, this};
};

class OrbitEmptyState : public QWidget {
    Q_OBJECT
public:
    OrbitEmptyState(const QColor &color, const QString &icon, const QString &title, const QString &subtitle,
                    QWidget *parent = nullptr);
    QString shownTitle() const { return _title->text(); }
    QString shownSubtitle() const { return _subtitle->text(); }

private:
    StyledText *_title;
    StyledText *_subtitle;
};

class OrbitSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSpinMs = 12'000;
    static constexpr qint64 kPulseMs = 1900;
    explicit OrbitSpinner(const QColor &color, double size = 72, QWidget *parent = nullptr);
    double spinValue() const { return _spin.value(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    AnimationController _spin{kSpinMs, this};
    AnimationController _pulse{kPulseMs, this};
};

class OrbitTrashIcon : public PainterView<OrbitTrashPainter> {
public:
    explicit OrbitTrashIcon(double progress = 0, const QColor &color = QColor::fromRgba(0xFFFF5252), double size = 30,
                            QWidget *parent = nullptr);
    void setProgress(double progress);
};

} // namespace cv::ui
