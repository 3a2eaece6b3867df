/*
 * Draws three small controls that keep moving on repeating animation controllers: a round button,
 * a like flame and a spinner with an optional caption. Animation values are read at paint time, so
 * a step does no more than ask for a repaint. The two buttons paint their own box and hand an
 * OverflowLayer a lambda for the glow that reaches past it; the lambda reads the widget's current
 * state. The flame takes new state through setState(), which retargets its level, starts or stops
 * its orbit and repaints both button and halo.
 */
#include "ui/kit/control_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/runtime/fonts.h"
#include "ui/runtime/kept_picture.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
// The disc's glow; it lies over the orbit, so inside the box the widget
// paints it itself and the overflow layer paints only what lies outside.
BoxShadow fabGlow(const QColor &color) { return BoxShadow{withOpacity(color, 0.2), 18, 1, QPointF()}; }
constexpr double kFabDisc = 48;
// The inset is (62 - 48) / 2 = 7, so a box at the origin gives a disc from (7, 7) to (55, 55). The
// overflow layer passes the box's corner in its own coordinates, the widget passes the origin.
QRectF fabDisc(QPointF topLeft) {
    const double inset = (RouletteFab::kArea - kFabDisc) / 2;
    return QRectF(topLeft + QPointF(inset, inset), QSizeF(kFabDisc, kFabDisc));
}
// The halo at its largest blur sets the flame's reach.
constexpr double kMaxHaloBlur = 23;
} // namespace

RouletteFab::RouletteFab(const QColor &color, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _color(color), _onTap(std::move(onTap)) {
    setFixedSize(kArea, kArea);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    _glow = new OverflowLayer(this, glowReach(), [this](QPainter &painter, const QRectF &box) {
        // The clip is the layer's viewport minus the widget's box. Without it the translucent glow
        // would be laid down twice inside the box, here and in _paintDisc().
        QPainterPath outside;
        outside.addRect(QRectF(painter.viewport()));
        QPainterPath inside;
        inside.addRect(box);
        painter.setClipPath(outside.subtracted(inside));
        QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(fabDisc(box.topLeft()), kFabDisc / 2, fabGlow(_color));
    });
    connect(&_orbitSteps, &AmbientAnimatedBuilder::stepped, this, qOverload<>(&QWidget::update));
    _orbit.repeat();
}

// The disc's edge lies 7 px inside the box, so that much of the shadow needs no room outside: a
// reach of 20 would leave 13.
QMargins RouletteFab::glowReach() const {
    const int inset = (kArea - static_cast<int>(kFabDisc)) / 2;
    return shadowReach(fabGlow(_color)) - QMargins(inset, inset, inset, inset);
}

void RouletteFab::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    {
        QPainterCanvas canvas(painter);
        paintFabOrbital(canvas, QSizeF(kArea, kArea), {progress(), _color});
    }
    // Only the arcs turn: the disc over them (its blurred glow included) is
    // drawn once and kept.
    const qreal ratio = devicePixelRatioF();
    // The check gets the size and pixel ratio, not the colour. That is enough while _color is set
    // in the constructor alone; a setter for it would have to reset _disc as well.
    if (!keptPictureFits(_disc, QSizeF(kArea, kArea), ratio)) {
        clearKeptPicture(_disc, QSizeF(kArea, kArea), ratio);
        QPainter discPainter(&_disc);
        QPainterCanvas canvas(discPainter);
        _paintDisc(canvas);
    }
    painter.drawImage(0, 0, _disc);
}

void RouletteFab::paintArea(Canvas &canvas) const {
    // The disc lies over the orbit layer, its glow included: the glow tints the outer arcs.
    paintFabOrbital(canvas, QSizeF(kArea, kArea), {progress(), _color});
    _paintDisc(canvas);
}

void RouletteFab::_paintDisc(Canvas &canvas) const {
    const QPointF c(kArea / 2.0, kArea / 2.0);
    canvas.drawBoxShadow(fabDisc(QPointF()), kFabDisc / 2, fabGlow(_color));
    canvas.drawCircle(c, 24, Paint::fill(argb(0xFF09090F)));
    // A stroke 1 wide at radius 23.5 covers 23 to 24, so the rim ends exactly at the fill's edge.
    canvas.drawCircle(c, 23.5, Paint::stroke(withOpacity(_color, 0.3), 1));
    canvas.drawText(c, icons::trackChanges, Fonts::icons(20), withOpacity(_color, 0.85));
}

void RouletteFab::mouseReleaseEvent(QMouseEvent *event) {
    // Taps count on the disc alone: from the centre (31, 31) a release at (31, 8) is 23 away and
    // fires, one at (31, 5) is 26 away and is ignored.
    const QPointF c(width() / 2.0, height() / 2.0);
    if (QLineF(c, event->position()).length() <= 24 && _onTap) _onTap();
}

// A missing colour is a valid state: halo and orbit are then left out, while the signal arc is
// still painted.
ZemiFlameButton::ZemiFlameButton(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap,
                                 QWidget *parent)
    : QWidget(parent), _color(color), _matched(matched), _onTap(std::move(onTap)),
      _level(kLevelMs, curves::easeOutCubic()) {
    setFixedSize(kArea, kArea);
    setAttribute(Qt::WA_TranslucentBackground);
    // The halo lies under everything else the button draws.
    _glow = new OverflowLayer(this, glowReach(), [this](QPainter &painter, const QRectF &box) {
        if (!_color) return;
        QPainterCanvas canvas(painter);
        const FlameLook flame = look();
        canvas.drawBoxShadow(box, kArea / 2.0,
                             BoxShadow{withOpacity(*_color, flame.haloOpacity), flame.haloBlur, 0, QPointF()});
    });
    // These connections come before _level.setTarget(), so the steps of the first climb already
    // reach _changed().
    connect(&_idleSteps, &AmbientAnimatedBuilder::stepped, this, [this] { _changed(); });
    connect(&_level, &AnimatedValue::valueChanged, this, [this] { _changed(); });
    // The orbit is drawn by the button alone, never by the halo.
    connect(&_orbit, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
    _idle.repeat(true);
    _syncOrbit();
    _syncCursor();
    // The first build climbs from 0 to the given level.
    _level.setTarget(level);
}

void ZemiFlameButton::_changed() {
    update();
    // Without a colour there is no halo to repaint.
    if (_glow && _color) _glow->refresh();
}

void ZemiFlameButton::_syncCursor() {
    // The hand shows that it takes taps, as on the kit's other controls.
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// An orbit that is already running is not started again, so a setState() that changes just the
// level leaves its turn undisturbed.
void ZemiFlameButton::_syncOrbit() {
    if (!_color || !_matched)
        _orbit.stop();
    else if (!_orbit.isAnimating())
        _orbit.repeat();
}

void ZemiFlameButton::setState(std::optional<QColor> color, double level, bool matched, std::function<void()> onTap) {
    _color = color;
    _matched = matched;
    _onTap = std::move(onTap);
    _syncCursor();
    _level.setTarget(level);
    _syncOrbit();
    update();
    // Unlike _changed(), this refreshes the halo even without a colour: if the colour has just
    // been taken away, the halo drawn before must be cleared.
    if (_glow) _glow->refresh();
}

// The layer gets this reach once, in the constructor, so it comes from the largest blur and not
// the current one. Black fills the colour field because the button may have no colour.
QMargins ZemiFlameButton::glowReach() const { return shadowReach(BoxShadow{Qt::black, kMaxHaloBlur, 0, QPointF()}); }

FlameLook ZemiFlameButton::look() const {
    return flameLook(_level.value(), _idleSteps.value(), _matched, _color.has_value());
}

// The level comes from look() and not straight from _level, so the arc and the halo rest on the
// same flameLook() result.
SignalArcPainter ZemiFlameButton::signalParams() const {
    return SignalArcPainter{look().shownLevel, _color, _matched, _idleSteps.value()};
}

void ZemiFlameButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    if (_color && _matched) {
        canvas.save();
        // Both drawings are centred in the 44 box: 3 + 38 + 3 for the orbit, 6 + 32 + 6 for the
        // arc. Without the restore the shifts would add up and put the arc at (9, 9).
        canvas.translate(3, 3);
        paintMatchOrbit(canvas, QSizeF(38, 38), {_orbit.value(), *_color});
        canvas.restore();
    }
    canvas.translate(6, 6);
    paintSignalArc(canvas, QSizeF(32, 32), signalParams());
}

void ZemiFlameButton::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the pressed widget even when the pointer has left it, so this check
    // lets a press be cancelled by dragging off.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

class ZemiSpinner::Square : public QWidget {
public:
    Square(const QColor &color, double size, QWidget *parent) : QWidget(parent), _color(color) {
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
        // One full run of _spin is one turn: a value of 0.25 gives 0.5 * kPi.
        paintZemiSpinner(canvas, QSizeF(size()), {_color, 2 * kPi * _spin.value(), _pulse.value()});
    }

private:
    QColor _color;
    // Parented members are fine here: they are destroyed before the QObject base deletes its
    // remaining children.
    AnimationController _spin{1400, this};
    AnimationController _pulse{1600, this};
};

ZemiSpinner::ZemiSpinner(const QColor &color, double size, const QString &caption, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Square(color, size, this), 0, Qt::AlignHCenter);
    // With the layout's own spacing at 0, the 18 px are the whole gap. Without a caption there is
    // neither gap nor label, and _caption stays null, which shownCaption() tests.
    if (!caption.isEmpty()) {
        column->addSpacing(18);
        _caption = new StyledText(caption.toUpper(),
                                  {.font = Fonts::text(11, QFont::Black), .color = whiteAt(0.75), .letterSpacing = 3});
        _caption->setAlignment(Qt::AlignCenter);
        column->addWidget(_caption);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ZemiSpinner::shownCaption() const { return _caption ? _caption->text() : QString(); }

} // namespace cv::ui
