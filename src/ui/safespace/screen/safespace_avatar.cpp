/*
 * Draws one avatar with its orbit, glow, ring, label and optional online dot, and turns mouse
 * input into tapped or longPressed. The image, label and dot are child widgets painted over what
 * paintEvent draws, and they let the mouse through so that the avatar handles every press. A
 * shared motion object, when given, supplies orbit and pulse and triggers the repaints. Press and
 * release share a timer and two flags, so one left press yields a tap or a long press, not both.
 */
#include "ui/safespace/screen/safespace_avatar.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/zemi_image.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/safespace/screen/safespace_motion.h"
#include "ui/safespace/screen/safespace_painters.h"

namespace cv::safespace {

using ui::withOpacity;

// The motion object is borrowed and may be null, which gives a still avatar. It is read on every
// paint, so it has to outlive this widget.
SafespaceAvatar::SafespaceAvatar(Look look, const SafespaceMotion *motion, QWidget *parent)
    : QWidget(parent), _look(std::move(look)), _motion(motion) {
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    const QRectF photo = _photoRect();
    // The photo sits inside the border ring drawn around it.
    _image = new ui::ZemiImage(_look.imageUrl, ui::ZemiImage::Shape::circle, _look.color, this);
    _image->setGeometry(photo.adjusted(1.2, 1.2, -1.2, -1.2).toRect());
    _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    _label = new ui::StyledText(_look.label.toUpper(),
                                {.font = ui::Fonts::text(8, QFont::Bold, 1.5), .color = ui::whiteAt(0.32)}, this);
    _label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    _label->setGeometry(0, kTop + kOrbitBox + 2, kWidth, 16);
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_look.online) {
        const int left = (kWidth - kOrbitBox) / 2;
        _dot = new OnlineDot(10, this);
        // The dot's right and bottom edges lie 4 inside the orbit box; the 10 is its own size.
        _dot->move(left + kOrbitBox - 4 - 10, kTop + kOrbitBox - 4 - 10);
    }
    if (_motion) connect(_motion, &SafespaceMotion::ticked, this, qOverload<>(&QWidget::update));
}

SafespaceAvatar::~SafespaceAvatar() {
    // Zero means no timer is pending.
    if (_pressTimer) Clock::instance().cancel(_pressTimer);
}

// Centred on the orbit box rather than on the widget, which also holds the label below. The child
// image and the painted ring both use it, so they stay aligned.
QRectF SafespaceAvatar::_photoRect() const {
    const double cx = kWidth / 2.0;
    const double cy = kTop + kOrbitBox / 2.0;
    return {cx - kPhoto / 2.0, cy - kPhoto / 2.0, double(kPhoto), double(kPhoto)};
}

double SafespaceAvatar::orbitPhase() const {
    const double orbit = _motion ? _motion->orbit() : 0;
    // Neighbouring avatars run a quarter turn apart, and the remainder wraps the sum: orbit 0.9
    // with index 1 gives 1.15, so 0.15.
    return std::fmod(orbit + _look.index * 0.25, 1.0);
}

void SafespaceAvatar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ui::QPainterCanvas canvas(painter);
    const double pulse = _motion ? _motion->pulse() : 0;
    canvas.save();
    canvas.translate((kWidth - kOrbitBox) / 2.0, kTop);
    paintSafespaceConnectionOrbit(canvas, QSizeF(kOrbitBox, kOrbitBox), {orbitPhase(), _look.color});
    canvas.restore();
    const QRectF photo = _photoRect();
    canvas.drawBoxShadow(photo, kPhoto / 2.0,
                         {.color = withOpacity(_look.color, 0.1 + 0.1 * pulse),
                          .blurRadius = 10 + 6 * pulse,
                          .spread = 0,
                          .offset = {}});
    canvas.drawCircle(photo.center(), kPhoto / 2.0, ui::Paint::fill(ui::argb(0xFF0B0B12)));
    // Half of the 1.2 stroke comes off the radius, which keeps the ring's outer edge on the photo
    // circle. The child image is inset by 1.2 to leave it visible.
    canvas.drawCircle(photo.center(), kPhoto / 2.0 - 0.6,
                      ui::Paint::stroke(withOpacity(_look.color, 0.38 + 0.28 * pulse), 1.2));
}

void SafespaceAvatar::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::RightButton) {
        // A right click counts as a long press at once and leaves the left-button state untouched.
        emit longPressed();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _longPressFired = false;
    if (_pressTimer) Clock::instance().cancel(_pressTimer);
    _pressTimer = Clock::instance().schedule(
        kLongPressMs,
        [this] {
            // The timer has fired, so its id is cleared and neither release nor the destructor
            // cancels it later.
            _pressTimer = 0;
            if (!_pressed) return;
            // Set before the signal, so the release that follows does not count as a tap.
            _longPressFired = true;
            emit longPressed();
        },
        this);
}

void SafespaceAvatar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (_pressTimer) Clock::instance().cancel(std::exchange(_pressTimer, 0));
    // Letting go outside the avatar cancels the tap.
    if (!_longPressFired && rect().contains(event->position().toPoint())) emit tapped();
}

OnlineDot::OnlineDot(int size, QWidget *parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OnlineDot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ui::argb(0xFF0B0B12), 1.5));
    painter.setBrush(ui::argb(0xFF4CAF50));
    // Inset by half of the 1.5 outline, which would otherwise be clipped at the widget's edge.
    painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
}

} // namespace cv::safespace
