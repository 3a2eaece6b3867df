/*
 * Draws one glyph centred in a fixed square and runs the given action on a left click or through
 * click().
 */
#include "ui/chatkit/widgets/chat_icon_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

ChatIconButton::ChatIconButton(const QString &glyph, double glyphSize, QColor color, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent), _glyph(glyph), _glyphSize(glyphSize), _color(color), _onTap(std::move(onTap)) {
    // Leaves 8 px around the glyph on each side, so a glyph of 20 gets a clickable square of 36.
    const int side = int(glyphSize) + 16;
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
}

void ChatIconButton::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    update();
}

void ChatIconButton::click() {
    if (_onTap) _onTap();
}

void ChatIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    canvas.drawText(QRectF(rect()).center(), _glyph, Fonts::icons(_glyphSize), _color);
}

// The action runs on release and only inside the widget, so dragging off the button before letting
// go cancels the click.
void ChatIconButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
}

} // namespace cv::ui
