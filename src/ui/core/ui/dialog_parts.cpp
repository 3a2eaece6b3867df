/*
 * Supplies the painted parts of a dialog: a button, a round icon and the card behind the content.
 * Each draws itself entirely in its paint event from stored values. The icon and the card reserve
 * a margin around their shape, because a widget cannot paint its glow or shadow outside its own
 * rectangle.
 */
#include "ui/core/ui/dialog_parts.h"

#include <QPainter>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

DialogButton::DialogButton(const QString &label, DialogButtonStyle style, QWidget *parent)
    : QAbstractButton(parent), _style(style) {
    setText(label);
    setFixedHeight(46);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets both Tab and a click select the button; QAbstractButton supplies the key
    // handling.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DialogButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.drawRoundedRect(box, 14, Paint::fill(_style.fill));
    // The outline taking the label's colour is the only sign of focus.
    canvas.drawRoundedRect(box, 14, Paint::stroke(hasFocus() ? _style.label : _style.outline, 1));
    canvas.drawText(QRectF(rect()).center(), text(), Fonts::text(11, QFont::Black, 2), _style.label);
}

IconCircle::IconCircle(const QString &glyph, const QColor &color, double diameter, double iconSize, double iconOpacity,
                       double ringOpacity, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _color(color), _diameter(diameter), _iconSize(iconSize),
      _iconOpacity(iconOpacity), _ringOpacity(ringOpacity) {
    // The 20 must equal the blur radius of the halo in paintEvent(), or the glow is cut off or the
    // margin too wide.
    _margin = static_cast<int>(std::ceil(3 * blurSigmaFromRadius(20)));
    setFixedSize(qRound(diameter) + 2 * _margin, qRound(diameter) + 2 * _margin);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconCircle::set(const QString &glyph, const QColor &color) {
    _glyph = glyph;
    _color = color;
    update();
}

// Runs no animation itself: the caller has to pass each new value.
void IconCircle::setPulse(bool pulsing, double value) {
    _pulsing = pulsing;
    _pulse = value;
    update();
}

void IconCircle::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = _diameter / 2;
    if (_pulsing)
        canvas.drawBoxShadow(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r,
                             BoxShadow{withOpacity(_color, 0.15 * _pulse), 20, 0, QPointF()});
    canvas.drawCircle(c, r, Paint::fill(withOpacity(_color, 0.08)));
    // While pulsing, the value scales ring and halo alike: at 0.5 a ring opacity of 0.4 becomes
    // 0.2 and the halo's 0.15 becomes 0.075. Otherwise the stored value is ignored.
    const double ring = _pulsing ? _ringOpacity * _pulse : _ringOpacity;
    canvas.drawCircle(c, r - 0.5, Paint::stroke(withOpacity(_color, ring), 1));
    canvas.drawText(c, _glyph, Fonts::icons(_iconSize), withOpacity(_color, _iconOpacity));
}

DialogCard::DialogCard(double width, double radius, bool border, QWidget *parent)
    : QWidget(parent), _radius(radius), _border(border) {
    _margin = 24;
    // `width` is that of the visible card: 320 gives a widget 368 px wide.
    setFixedWidth(qRound(width) + 2 * _margin);
    // Keeps a layout set on this widget inside the painted card, clear of the shadow margin.
    setContentsMargins(_margin, _margin, _margin, _margin);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DialogCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    const QRectF card = QRectF(rect()).adjusted(_margin, _margin, -_margin, -_margin);
    // Drawn first so that the card covers the shadow's inner part.
    canvas.drawBoxShadow(card, _radius, BoxShadow{blackAt(0.5), 30, 0, QPointF(0, 10)});
    canvas.drawRoundedRect(card, _radius, Paint::fill(argb(0xFF0D0D14)));
    if (_border) canvas.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), _radius, Paint::stroke(whiteAt(0.08), 1));
}

} // namespace cv::ui
