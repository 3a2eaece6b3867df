/*
 * Paints the shared pieces of a modal dialog: a button, a ringed icon that may pulse, and the card
 * behind them. Setters and focus handlers store state and ask for a repaint, and the paint code
 * works out colours and opacities from that state. Glow and shadow fall outside the widget's box,
 * so an OverflowLayer draws them through a lambda. Its reach is fixed at construction and must
 * cover the strongest glow drawn later.
 */
#include "ui/kit/dialog_parts.h"

#include <QFocusEvent>
#include <QPainter>
#include <algorithm>

#include "ui/runtime/fonts.h"
#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
// The pulse scales the opacity alone, the blur stays at 20: a pulse of 1 gives 0.15, a pulse of
// 0.5 gives 0.075.
BoxShadow pulseGlow(const QColor &color, double pulse) {
    return BoxShadow{withOpacity(color, 0.15 * pulse), 20, 0, QPointF()};
}
} // namespace

DialogButton::DialogButton(const QString &label, DialogButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _style(style) {
    setText(label);
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DialogButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    // The half-pixel inset puts the 1 px outline on whole pixels: at a height of 46 the path runs
    // from 0.5 to 45.5 and the stroke covers 0 to 46.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.drawRoundedRect(box, 14, Paint::fill(_style.fill));
    canvas.drawRoundedRect(box, 14, Paint::stroke(outlineColor(), 1));
    canvas.drawText(QRectF(rect()).center(), text(), Fonts::text(11, QFont::Black, 2), _style.label);
}

QColor DialogButton::outlineColor() const { return _keyboardFocus && hasFocus() ? _style.label : _style.outline; }

void DialogButton::focusInEvent(QFocusEvent *event) {
    // Focus from a click, from code or from window activation leaves the outline plain. The base
    // handler must still run, as it asks for the repaint that shows the new outline.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void DialogButton::focusOutEvent(QFocusEvent *event) {
    _keyboardFocus = false;
    QAbstractButton::focusOutEvent(event);
}

IconCircle::IconCircle(const QString &glyph, const QColor &color, double diameter, double iconSize, double iconOpacity,
                       double ringOpacity, bool canPulse, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _color(color), _diameter(diameter), _iconSize(iconSize),
      _iconOpacity(iconOpacity), _ringOpacity(ringOpacity), _canPulse(canPulse) {
    setFixedSize(qRound(diameter), qRound(diameter));
    setAttribute(Qt::WA_TranslucentBackground);
    // A circle that cannot pulse gets no layer, so _glow stays null and later calls must test it.
    if (!canPulse) return;
    // The glow lies under the circle.
    _glow = new OverflowLayer(this, glowReach(), [this](QPainter &painter, const QRectF &box) {
        if (!_pulsing) return;
        QPainterCanvas canvas(painter);
        // The glow uses the exact _diameter around the box's centre, since the box itself is
        // rounded to whole pixels.
        const double r = _diameter / 2;
        canvas.drawBoxShadow(QRectF(box.center() - QPointF(r, r), QSizeF(2 * r, 2 * r)), r, pulseGlow(_color, _pulse));
    });
}

QMargins IconCircle::glowReach() const { return _canPulse ? shadowReach(pulseGlow(_color, 1)) : QMargins(); }

void IconCircle::set(const QString &glyph, const QColor &color) {
    _glyph = glyph;
    _color = color;
    update();
    if (_glow) _glow->refresh();
}

void IconCircle::setPulse(bool pulsing, double value) {
    // A circle without a layer ignores the pulsing flag, so its ring keeps full strength. The
    // refresh below also runs when pulsing ends, to clear the last glow.
    _pulsing = pulsing && _canPulse;
    _pulse = value;
    update();
    if (_glow) _glow->refresh();
}

void IconCircle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = _diameter / 2;
    canvas.drawCircle(c, r, Paint::fill(withOpacity(_color, 0.08)));
    // A ring opacity of 0.4 at a pulse of 0.5 is drawn at 0.2; a still circle ignores _pulse.
    const double ring = _pulsing ? _ringOpacity * _pulse : _ringOpacity;
    canvas.drawCircle(c, r - 0.5, Paint::stroke(withOpacity(_color, ring), 1));
    canvas.drawText(c, _glyph, Fonts::icons(_iconSize), withOpacity(_color, _iconOpacity));
}

DialogCard::DialogCard(double width, double radius, bool border, QWidget *parent)
    : QWidget(parent), _radius(radius), _border(border) {
    setFixedWidth(qRound(width));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    _shadow = new OverflowLayer(this, shadowReach(shadow()), [this](QPainter &painter, const QRectF &box) {
        QPainterCanvas canvas(painter);
        canvas.drawBoxShadow(box, _radius, shadow());
    });
}

// The constructor takes the layer's reach from this same shadow that the lambda draws, so a change
// here keeps the two in step.
BoxShadow DialogCard::shadow() { return BoxShadow{blackAt(0.5), 30, 0, QPointF(0, 10)}; }

QWidget *DialogCard::shadowLayer() const { return _shadow; }

QSize DialogCard::sizeHint() const {
    const QSize hint = QWidget::sizeHint();
    // The fixed width makes minimum and maximum equal, so the clamp yields exactly that width: a
    // hint of 500 on a card of 320 becomes 320, and the height is then asked for at 320.
    const int width = std::clamp(hint.width(), minimumWidth(), maximumWidth());
    return QSize(width, hasHeightForWidth() ? heightForWidth(width) : hint.height());
}

void DialogCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF card = QRectF(rect());
    canvas.drawRoundedRect(card, _radius, Paint::fill(argb(0xFF0D0D14)));
    if (_border) canvas.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), _radius, Paint::stroke(whiteAt(0.08), 1));
}

} // namespace cv::ui
