/*
 * Draws the recording row by hand and maps clicks to its two actions. The elapsed time comes from
 * outside through setElapsed; the bar does not count by itself. The pulse animation repaints it
 * continuously, and painting and hit testing share sendRect, so the circle and its click area move
 * together when the width changes.
 */
#include "ui/chatkit/widgets/chat_recording_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/text_block.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "util/format_utils.h"

namespace cv::ui {

namespace {
const QColor kRed = QColor::fromRgba(0xFFFF4D5E);
}

ChatRecordingBar::ChatRecordingBar(QColor accent, std::chrono::seconds elapsed, std::function<void()> onCancel,
                                   std::function<void()> onSend, QWidget *parent)
    : QWidget(parent), _accent(accent), _elapsed(elapsed), _onCancel(std::move(onCancel)), _onSend(std::move(onSend)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // Each pulse step repaints the whole bar; paintEvent reads the current value itself.
    connect(&_pulse, &AnimationController::valueChanged, this, [this] { update(); });
    _pulse.repeat(true);
}

void ChatRecordingBar::setElapsed(std::chrono::seconds elapsed) {
    // Skips the repaint when the caller repeats the same second.
    if (elapsed == _elapsed) return;
    _elapsed = elapsed;
    update();
}

QString ChatRecordingBar::elapsedText() const {
    return FormatUtils::formatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(_elapsed));
}

// Covers the chevron centred at x = 22 and the label starting at x = 32, over the full height so
// it is easy to hit.
QRectF ChatRecordingBar::cancelRect() const { return QRectF(0, 0, 96, kHeight); }
// Sits 4 px from the right edge and is centred vertically: at a width of 320 it starts at x = 278,
// y = 4.
QRectF ChatRecordingBar::sendRect() const { return QRectF(width() - 4 - 38, (kHeight - 38) / 2.0, 38, 38); }

void ChatRecordingBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas canvas(painter);
    // The half pixel inset leaves room for the outer half of the 0.8 px border, which would
    // otherwise be clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.drawRoundedRect(box, kHeight / 2.0, Paint::fill(argb(0xFF07070D)));
    canvas.drawRoundedRect(box, kHeight / 2.0, Paint::stroke(withOpacity(kRed, 0.25), 0.8));
    const double midY = kHeight / 2.0;
    // Cancel.
    canvas.drawText(QPointF(22, midY), chat_icons::chevronLeft, Fonts::icons(18), whiteAt(0.55));
    const TextBlock cancel =
        layoutText(QStringLiteral("Cancel"), TextStyle{Fonts::text(13, QFont::Medium), whiteAt(0.55)}, 100, false);
    paintTextBlock(painter, cancel, QPointF(32, midY - cancel.size.height() / 2));
    // Dot, time, REC.
    const double p = _pulse.value();
    const TextBlock time =
        layoutText(elapsedText(), TextStyle{Fonts::text(14, QFont::Medium), whiteAt(0.9)}, 100, false);
    const TextBlock rec =
        layoutText(QStringLiteral("REC"), TextStyle{Fonts::text(10, QFont::Bold), kRed, 1.2}, 100, false);
    // Dot, gap, time, gap and "REC" are measured together so the group is centred as a whole. With
    // texts 30 and 25 wide it takes 78, and in a bar of 320 it starts at 121. The steps of x below
    // must add up to the same widths.
    const double group = 7 + 8 + time.size.width() + 8 + rec.size.width();
    double x = (width() - group) / 2;
    Paint glow = Paint::fill(withOpacity(kRed, 0.4 * p));
    glow.blurSigma = blurSigmaFromRadius(8);
    canvas.drawCircle(QPointF(x + 3.5, midY), 3.5, glow);
    // The dot never fades out fully: its opacity runs from 0.55 at p = 0 to 1 at p = 1, while the
    // glow goes from nothing to 0.4.
    canvas.drawCircle(QPointF(x + 3.5, midY), 3.5, Paint::fill(withOpacity(kRed, 0.55 + 0.45 * p)));
    x += 7 + 8;
    paintTextBlock(painter, time, QPointF(x, midY - time.size.height() / 2));
    x += time.size.width() + 8;
    paintTextBlock(painter, rec, QPointF(x, midY - rec.size.height() / 2));
    // Send.
    const QRectF send = sendRect();
    // Radius 19 is half the 38 px side of sendRect, so the circle fills the click area.
    canvas.drawCircle(send.center(), 19, Paint::fill(withOpacity(_accent, 0.88)));
    canvas.drawText(send.center(), chat_icons::send, Fonts::icons(18), Qt::white);
}

void ChatRecordingBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    // Cancel is tested first, so it wins should a very narrow bar make the two areas overlap.
    if (cancelRect().contains(event->position()) && _onCancel)
        _onCancel();
    else if (sendRect().contains(event->position()) && _onSend)
        _onSend();
}

} // namespace cv::ui
