#pragma once
// The small row under (or over) a message: "edited", the time and, for own
// messages, the delivery state.

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "domain/models/chat_message.h"
#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/text_block.h"

namespace cv::ui {

struct TimeRow {
    enum class Status { none, sending, failed, sent, read };
    TextBlock edited;
    TextBlock time;
    Status status = Status::none;
    TextBlock retry;
    QColor accent;
    QSizeF size;
    bool operator==(const TimeRow &) const = default;
};

TimeRow layoutTimeRow(const ChatMessage &message, bool mine, const BubbleStyle &style, const QColor &accent);
void paintTimeRow(QPainter &painter, const TimeRow &row, QPointF topLeft);

// The time row as a widget, for bodies built from widgets.
class TimeRowWidget : public QWidget {
public:
    explicit TimeRowWidget(TimeRow row, QWidget *parent = nullptr);
    void setRow(const TimeRow &row);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TimeRow _row;
};

} // namespace cv::ui
