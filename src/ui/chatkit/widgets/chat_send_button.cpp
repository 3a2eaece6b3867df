/*
 * Paints a round button that blends between a microphone and a send look. setHasText drives the
 * fill animation, whose value sets the circle's colour, the ring's opacity and the icon, while an
 * outside controller moves the orbit. A tap runs the same callback in both looks, so the receiver
 * must decide between sending and recording.
 */
#include "ui/chatkit/widgets/chat_send_button.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/kit/painters/small_painters.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

ChatSendButton::ChatSendButton(QColor accent, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _accent(accent), _onTap(std::move(onTap)) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    connect(&_fill, &AnimationController::valueChanged, this, [this] { update(); });
}

void ChatSendButton::setHasText(bool hasText) {
    // Only a real change starts the animation, so the caller may report the state after every
    // keystroke.
    if (hasText == _hasText) return;
    _hasText = hasText;
    if (hasText)
        _fill.forward();
    else
        _fill.reverse();
}

// The button keeps its own copy of the value and does not own the controller, so painting works at
// 0 without one.
void ChatSendButton::setOrbit(AnimationController *orbit) {
    connect(orbit, &AnimationController::valueChanged, this, [this](double value) {
        _orbitValue = value;
        update();
    });
}

void ChatSendButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas canvas(painter);
    paintSendButtonOrbit(canvas, QSizeF(size()),
                         SendButtonOrbitPainter{.value = _orbitValue, .color = _accent, .active = _hasText});
    const double f = _fill.value();
    const QPointF center(kSize / 2.0, kSize / 2.0);
    canvas.drawCircle(center, 19, Paint::fill(lerpColor(argb(0xFF0B0B12), withOpacity(_accent, 0.88), f)));
    // The ring fades as the accent fill comes in and is skipped once the fill is complete.
    if (f < 1) canvas.drawCircle(center, 18.6, Paint::stroke(withOpacity(_accent, 0.28 * (1 - f)), 0.8));
    // The icon swaps with a short scale.
    const double scale = 0.6 + 0.4 * std::abs(2 * f - 1);
    const bool send = f >= 0.5;
    canvas.drawText(center, send ? chat_icons::send : chat_icons::mic, Fonts::icons(20 * scale),
                    send ? Qt::white : whiteAt(0.55));
}

void ChatSendButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

} // namespace cv::ui
