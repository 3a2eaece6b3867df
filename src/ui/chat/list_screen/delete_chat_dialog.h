#pragma once
// The confirmation before a conversation leaves the list, with the choice to
// block the partner as well. The choice belongs to one showing of the dialog.

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/runtime/animated_value.h"

namespace cv::chat {

// The "Also block" row: a check box and its label, red while checked.
class AlsoBlockRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qint64 kFadeMs = 200;
    explicit AlsoBlockRow(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {240, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::AnimatedValue _checkedShown;
};

struct DeleteChatAnswer {
    bool alsoBlock = false;
};

// The dialog card; `answer` gets the choice on "Delete", none on "Cancel".
// Children: "deleteChatText", "alsoBlock", "cancel", "confirm".
QWidget *buildDeleteChatDialog(const QString &nickname, std::function<void(std::optional<DeleteChatAnswer>)> answer);

// None for "Cancel" and any other way of closing.
QCoro::Task<std::optional<DeleteChatAnswer>> showDeleteChatDialog(QWidget *context, QString nickname);

} // namespace cv::chat
