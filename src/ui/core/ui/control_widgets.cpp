/*
 * Paints three animated controls whose animation controllers trigger a repaint on every value
 * change. The two buttons enlarge themselves by a glow margin and shift the canvas by it, so their
 * drawing code works in the coordinates of the bare area. Taps are handled on mouse release and
 * passed to a callback that may be empty.
 */
#include "ui/core/ui/control_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
// Takes the widest side, rounded up, so one margin fits all four sides and the control stays
// centred in its widget.
int marginFor(const BoxShadow &shadow) {
    const QMarginsF extent = shadowExtent(shadow);
    return static_cast<int>(std::ceil(std::max({extent.left(), extent.top(), extent.right(), extent.bottom()})));
}
} // namespace

RouletteFab::RouletteFab(const QColor &color, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _color(color), _onTap(std::move(onTap)), _orbit(10'000) {
    // The disc's glow reaches beyond the 62 × 62 area.
    _margin = std::max(0, marginFor(BoxShadow{Qt::black, 18, 1, QPointF()}) - (kArea - 48) / 2);
    // The 48 px disc leaves (62 - 48) / 2 = 7 px free on each side, and the glow uses that up
    // before it needs a margin: a reach of 30 px would need 23. Blur and spread in the measured
    // shadow must match the one in paintArea().
    setFixedSize(kArea + 2 * _margin, kArea + 2 * _margin);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    connect(&_orbit, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _orbit.repeat();
}

void RouletteFab::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    canvas.translate(_margin, _margin);
    paintArea(canvas);
}

void RouletteFab::paintArea(Canvas &canvas) const {
    const QPointF c(kArea / 2.0, kArea / 2.0);
    const QRectF disc(c.x() - 24, c.y() - 24, 48, 48);
    // The disc lies over the orbit layer, its glow included: the glow tints the outer arcs.
    paintFabOrbital(canvas, QSizeF(kArea, kArea), {_orbit.value(), _color});
    canvas.drawBoxShadow(disc, 24, BoxShadow{withOpacity(_color, 0.2), 18, 1, QPointF()});
    canvas.drawCircle(c, 24, Paint::fill(argb(0xFF09090F)));
    // Radius 23.5 with a 1 px line puts the ring's outer edge exactly on the disc's edge at 24.
    canvas.drawCircle(c, 23.5, Paint::stroke(withOpacity(_color, 0.3), 1));
    canvas.drawText(c, icons::trackChanges, Fonts::icons(20), withOpacity(_color, 0.85));
}

void RouletteFab::mouseReleaseEvent(QMouseEvent *event) {
    const QPointF c(width() / 2.0, height() / 2.0);
    // Only the round disc reacts; the orbit and the glow around it do not. The margin is equal on
    // all sides, so the widget's centre is also the disc's.
    if (QLineF(c, event->position()).length() <= 24 && _onTap) _onTap();
}

ZemiFlameButton::ZemiFlameButton(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap,
                                 QWidget *parent)
    : QWidget(parent), _color(color), _matched(matched), _onTap(std::move(onTap)),
      _level(kLevelMs, curves::easeOutCubic()), _idle(2600), _orbit(6000) {
    // The halo starts at the edge of the full area, so its whole reach becomes margin. A blur
    // above 23 from flameLook() would be cut off at the widget's border.
    _margin = marginFor(BoxShadow{Qt::black, 23, 0, QPointF()});
    setFixedSize(kArea + 2 * _margin, kArea + 2 * _margin);
    setAttribute(Qt::WA_TranslucentBackground);
    for (auto *source : {&_idle, &_orbit})
        connect(source, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&_level, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    _idle.repeat(true);
    _orbit.repeat();
    // The first build climbs from 0 to the given level.
    _level.setTarget(level);
}

// Replaces the callback as well, so passing an empty one turns taps off. Colour and match change
// at once, while the level moves to its target by animation.
void ZemiFlameButton::setState(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap) {
    _color = color;
    _matched = matched;
    _onTap = std::move(onTap);
    _level.setTarget(level);
    update();
}

FlameLook ZemiFlameButton::look() const {
    // Uses the animated level, not the target, so halo and arc follow the climb together.
    return flameLook(_level.value(), _idle.value(), _matched, _color.has_value());
}

SignalArcPainter ZemiFlameButton::signalParams() const {
    return SignalArcPainter{look().shownLevel, _color, _matched, _idle.value()};
}

void ZemiFlameButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    canvas.translate(_margin, _margin);
    const FlameLook flame = look();
    // Without a colour neither halo nor match orbit is drawn, only the arc below.
    if (_color) {
        canvas.drawBoxShadow(QRectF(0, 0, kArea, kArea), kArea / 2.0,
                             BoxShadow{withOpacity(*_color, flame.haloOpacity), flame.haloBlur, 0, QPointF()});
        if (_matched) {
            // Save and restore keep this offset from adding to the next one. Both boxes are
            // centred in the 44 px area: 3 + 38 + 3 and 6 + 32 + 6.
            canvas.save();
            canvas.translate(3, 3);
            paintMatchOrbit(canvas, QSizeF(38, 38), {_orbit.value(), *_color});
            canvas.restore();
        }
    }
    canvas.translate(6, 6);
    paintSignalArc(canvas, QSizeF(32, 32), signalParams());
}

void ZemiFlameButton::mouseReleaseEvent(QMouseEvent *event) {
    // The whole widget reacts here, glow margin included.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

// The animated part on its own, so its repaint requests cover just this square and not the
// caption.
class ZemiSpinner::Square : public QWidget {
public:
    Square(const QColor &color, double size, QWidget *parent)
        : QWidget(parent), _color(color), _spin(1400), _pulse(1600) {
        setFixedSize(qRound(size), qRound(size));
        setAttribute(Qt::WA_TranslucentBackground);
        connect(&_spin, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        connect(&_pulse, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
        _spin.repeat();
        _pulse.repeat(true);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        QPainterCanvas canvas(painter);
        // The spin value is turned into radians: 0.25 becomes a quarter turn.
        paintZemiSpinner(canvas, QSizeF(size()), {_color, 2 * kPi * _spin.value(), _pulse.value()});
    }

private:
    QColor _color;
    AnimationController _spin;
    AnimationController _pulse;
};

ZemiSpinner::ZemiSpinner(const QColor &color, double size, const QString &caption, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Square(color, size, this), 0, Qt::AlignHCenter);
    if (!caption.isEmpty()) {
        column->addSpacing(18);
        // Created without a parent; adding it to the column makes it a child of the spinner. With
        // an empty caption the pointer stays null, which shownCaption() checks.
        _caption = new QLabel(caption.toUpper());
        _caption->setFont(Fonts::text(11, QFont::Black, 3));
        // HexArgb keeps the alpha in the colour name; the plain form would lose the 75 % opacity.
        _caption->setStyleSheet(QStringLiteral("color: %1").arg(whiteAt(0.75).name(QColor::HexArgb)));
        _caption->setAlignment(Qt::AlignCenter);
        column->addWidget(_caption);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ZemiSpinner::shownCaption() const { return _caption ? _caption->text() : QString(); }

} // namespace cv::ui
