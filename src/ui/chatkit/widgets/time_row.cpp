/*
 * Lays out and paints the row with "edited", the time and the delivery state. layoutTimeRow
 * settles the texts, the status and the total size; paintTimeRow then walks the same parts from
 * left to right. The widths added up in the first must match the steps taken in the second, or the
 * row is cut off or leaves a hole. TimeRowWidget holds one finished row and takes its fixed size
 * from it.
 */
#include "ui/chatkit/widgets/time_row.h"

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/kit/painters/small_painters.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr double kGap = 4;
constexpr QSizeF kTicks{18, 11};
constexpr double kIcon = 11;

TextStyle metaStyle(bool italic = false) {
    TextStyle style{Fonts::text(10), whiteAt(0.45)};
    style.font.setItalic(italic);
    return style;
}
} // namespace

TimeRow layoutTimeRow(const ChatMessage &message, bool mine, const BubbleStyle &style, const QColor &accent) {
    TimeRow row;
    row.accent = accent;
    if (message.editedAt && !message.deletedForAll)
        row.edited = layoutText(QStringLiteral("edited"), metaStyle(true), 200, false);
    const DateTime shown = style.localTime ? message.timestamp.toLocal() : message.timestamp;
    row.time = layoutText(shown.toQDateTime().toString(QStringLiteral("HH:mm")), metaStyle(), 200, false);
    // Only own messages that are not deleted for all get a state. Where the style does not show
    // the send status, a sending or failed message falls through to sent or read.
    if (mine && !message.deletedForAll) {
        if (style.sendStatus && message.sendStatus == SendStatus::sending)
            row.status = TimeRow::Status::sending;
        else if (style.sendStatus && message.sendStatus == SendStatus::failed)
            row.status = TimeRow::Status::failed;
        else
            row.status = message.isRead ? TimeRow::Status::read : TimeRow::Status::sent;
    }
    if (row.status == TimeRow::Status::failed) {
        TextStyle retry = metaStyle();
        retry.color = argb(0xFFFF5470);
        row.retry = layoutText(QStringLiteral("tap to retry"), retry, 200, false);
    }
    // With a time of 26, an "edited" of 28 and ticks, the width is 26 + 28 + 4 + 4 + 18 = 80.
    double width = row.time.size.width();
    double height = row.time.size.height();
    if (!row.edited.lines.isEmpty()) width += row.edited.size.width() + kGap;
    switch (row.status) {
    case TimeRow::Status::none:
        break;
    case TimeRow::Status::sending:
        width += kGap + kIcon;
        break;
    case TimeRow::Status::failed:
        width += kGap + kIcon + 2 + row.retry.size.width();
        break;
    case TimeRow::Status::sent:
    case TimeRow::Status::read:
        width += kGap + kTicks.width();
        height = std::max(height, kTicks.height());
        break;
    }
    // Rounded up to whole pixels, so the widget's conversion to an integer size cannot round down
    // and clip the row.
    row.size = QSizeF(std::ceil(width), std::ceil(height));
    return row;
}

void paintTimeRow(QPainter &painter, const TimeRow &row, QPointF topLeft) {
    double x = topLeft.x();
    const double midY = topLeft.y() + row.size.height() / 2;
    // Each text is centred on the middle line, and x ends one gap past it, which is the gap the
    // layout counted for the status.
    auto text = [&](const TextBlock &block) {
        paintTextBlock(painter, block, QPointF(x, midY - block.size.height() / 2));
        x += block.size.width() + kGap;
    };
    if (!row.edited.lines.isEmpty()) text(row.edited);
    text(row.time);
    QPainterCanvas canvas(painter);
    switch (row.status) {
    case TimeRow::Status::none:
        break;
    case TimeRow::Status::sending:
        canvas.drawText(QPointF(x + kIcon / 2, midY), chat_icons::schedule, Fonts::icons(kIcon), whiteAt(0.45));
        break;
    case TimeRow::Status::failed:
        canvas.drawText(QPointF(x + kIcon / 2, midY), chat_icons::error, Fonts::icons(kIcon), argb(0xFFFF5470));
        x += kIcon + 2;
        paintTextBlock(painter, row.retry, QPointF(x, midY - row.retry.size.height() / 2));
        break;
    case TimeRow::Status::sent:
    case TimeRow::Status::read:
        painter.save();
        // The ticks are drawn from the origin of their own box, so the painter moves there first
        // and is restored after.
        painter.translate(x, midY - kTicks.height() / 2);
        paintReadStatus(canvas, kTicks,
                        ReadStatusPainter{.isRead = row.status == TimeRow::Status::read,
                                          .color = row.status == TimeRow::Status::read ? withOpacity(row.accent, 0.65)
                                                                                       : whiteAt(0.45)});
        painter.restore();
        break;
    }
}

TimeRowWidget::TimeRowWidget(TimeRow row, QWidget *parent) : QWidget(parent), _row(std::move(row)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void TimeRowWidget::setRow(const TimeRow &row) {
    // TextBlock's comparison leaves out the shaped lines, so a newly laid out row with the same
    // content counts as unchanged and the lines already shaped are kept.
    if (row == _row) return;
    _row = row;
    setFixedSize(sizeHint());
    update();
}

QSize TimeRowWidget::sizeHint() const { return _row.size.toSize(); }

void TimeRowWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTimeRow(painter, _row, QPointF(0, 0));
}

} // namespace cv::ui
