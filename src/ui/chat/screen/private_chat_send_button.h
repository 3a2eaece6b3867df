#pragma once
// The private chat's send button with its hold-to-record gesture.

#include <QColor>
#include <QWidget>
#include <functional>

#include "ui/chatkit/widgets/chat_send_button.h"
#include "util/clock.h"

namespace cv::chat {

// The kit's send button with the screen's actions per composer state: a tap,
// and a hold that starts (after kHoldMs) and ends with the release.
class PrivateChatSendButton : public ui::ChatSendButton {
    Q_OBJECT
public:
    static constexpr qint64 kHoldMs = 400;
    struct Actions {
        std::function<void()> onTap{};
        std::function<void()> onHoldStart{};
        std::function<void()> onHoldEnd{};
    };

    explicit PrivateChatSendButton(QColor accent, QWidget *parent = nullptr);
    ~PrivateChatSendButton() override;
    void setActions(Actions actions) { _actions = std::move(actions); }
    const Actions &actions() const { return _actions; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _cancelHold();

    Actions _actions;
    TimerId _holdTimer = 0;
    bool _holding = false;
};

} // namespace cv::chat
