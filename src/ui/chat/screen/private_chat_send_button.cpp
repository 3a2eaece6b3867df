/*
 * Tells a tap from a hold on the send button: a press starts a timer, and the release either ends
 * the hold or goes to the base class as a tap.
 */
#include "ui/chat/screen/private_chat_send_button.h"

#include <QMouseEvent>

namespace cv::chat {

PrivateChatSendButton::PrivateChatSendButton(QColor accent, QWidget *parent)
    : ui::ChatSendButton(
          accent,
          [this] {
              if (_actions.onTap) _actions.onTap();
          },
          parent) {}

PrivateChatSendButton::~PrivateChatSendButton() { _cancelHold(); }

void PrivateChatSendButton::_cancelHold() {
    if (_holdTimer) Clock::instance().cancel(_holdTimer);
    _holdTimer = 0;
}

void PrivateChatSendButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _holding = false;
    _cancelHold();
    // Without hold actions no timer starts, so a press of any length stays a tap.
    if (!_actions.onHoldStart && !_actions.onHoldEnd) return;
    _holdTimer = Clock::instance().schedule(
        kHoldMs,
        [this] {
            // The timer has fired, so its id is dropped and the release has nothing to cancel.
            _holdTimer = 0;
            _holding = true;
            if (_actions.onHoldStart) _actions.onHoldStart();
        },
        this);
}

void PrivateChatSendButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _cancelHold();
    if (_holding) {
        _holding = false;
        if (_actions.onHoldEnd) _actions.onHoldEnd();
        return;
    }
    ui::ChatSendButton::mouseReleaseEvent(event);
}

} // namespace cv::chat
