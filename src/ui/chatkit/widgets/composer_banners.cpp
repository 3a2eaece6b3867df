/*
 * Two painted strips that have no child widgets: one marks a message being edited and offers a
 * cancel area, the other reports a lost connection. The editing strip has a fixed height and calls
 * back when its close area is clicked. The connection strip animates its own height between zero
 * and full, so the surrounding layout opens and closes around it. In both, sizeHint() agrees with
 * the fixed height that is set.
 */
#include "ui/chatkit/widgets/composer_banners.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/text_block.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr int kEditingHeight = 36;
// Left unpainted below the strip: the widget is 42 tall, but only the upper 36 are drawn and
// clickable.
constexpr int kEditingGap = 6;
} // namespace

ChatEditingBanner::ChatEditingBanner(QColor accent, std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent), _accent(accent), _onCancel(std::move(onCancel)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kEditingHeight + kEditingGap);
}

QSize ChatEditingBanner::sizeHint() const { return QSize(300, kEditingHeight + kEditingGap); }

// Shared by painting and hit testing, so the icon and its click area stay together. It spans the
// full strip height; at a width of 300 it covers x from 266 to 300.
QRectF ChatEditingBanner::closeRect() const { return QRectF(width() - 34, 0, 34, kEditingHeight); }

void ChatEditingBanner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(0, 0, width(), kEditingHeight);
    painter.fillRect(strip, withOpacity(_accent, 0.08));
    painter.fillRect(QRectF(0, 0, 3, kEditingHeight), _accent);
    QPainterCanvas canvas(painter);
    canvas.drawText(QPointF(22, strip.center().y()), chat_icons::edit, Fonts::icons(16), _accent);
    const TextBlock text = layoutText(QStringLiteral("Editing message"),
                                      TextStyle{Fonts::text(13, QFont::Medium), _accent}, width(), false);
    paintTextBlock(painter, text, QPointF(38, strip.center().y() - text.size.height() / 2));
    canvas.drawText(closeRect().center(), chat_icons::close, Fonts::icons(18), whiteAt(0.5));
}

void ChatEditingBanner::mouseReleaseEvent(QMouseEvent *event) {
    // The position of the release decides, and an empty callback is allowed.
    if (event->button() == Qt::LeftButton && closeRect().contains(event->position()) && _onCancel) _onCancel();
}

DisconnectedBanner::DisconnectedBanner(bool visible, QWidget *parent) : QWidget(parent), _shown(visible) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Set before the connection below, so the initial state appears without animation; the height
    // is then applied by hand at the end.
    _height.setValue(visible ? 1 : 0);
    connect(&_height, &AnimationController::valueChanged, this, [this] {
        setFixedHeight(sizeHint().height());
        update();
    });
    setFixedHeight(sizeHint().height());
}

// _height is a fraction from 0 to 1, not pixels: 0.5 gives a hint of 15.
QSize DisconnectedBanner::sizeHint() const { return QSize(300, int(std::round(kHeight * _height.value()))); }

void DisconnectedBanner::setShown(bool shown) {
    // Repeated calls with the same state must not restart a running animation. _shown changes at
    // once, while the height follows.
    if (shown == _shown) return;
    _shown = shown;
    _height.animateTo(shown ? 1 : 0, 300, curves::easeInOut());
}

void DisconnectedBanner::paintEvent(QPaintEvent *) {
    if (height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor amber = argb(0xFFFBBF24);
    painter.fillRect(rect(), withOpacity(amber, 0.14));
    painter.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(amber, 0.35));
    const TextBlock text = layoutText(QStringLiteral("Verbindung unterbrochen"),
                                      TextStyle{Fonts::text(12, QFont::Medium), amber}, width(), false);
    // Icon, gap and text are centred as one group. With a width of 300 and text 148 wide, total is
    // 170 and x is 65, so the icon centres on 73 and the text starts at 87.
    const double total = 16 + 6 + text.size.width();
    const double x = (width() - total) / 2;
    // Works out to half the current height, for example 15 - 10 = 5 at height 10, so the content
    // stays centred and is cut at both edges while the strip opens.
    const double y = kHeight / 2.0 - (kHeight - height()) / 2.0;
    QPainterCanvas canvas(painter);
    canvas.drawText(QPointF(x + 8, y), chat_icons::wifiOff, Fonts::icons(16), amber);
    paintTextBlock(painter, text, QPointF(x + 22, y - text.size.height() / 2));
}

} // namespace cv::ui
