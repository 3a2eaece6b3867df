#pragma once
// The ChatRules of a chat on a BaseChatController (the roulette's live chat
// and the private chat), every answer and action taken from the controller:
// what a message allows, reacting, replying, deleting, retrying, one-time
// media and paging. The screen adds what is its own: editing in its
// composer, focusing the composer after a reply, the report.
//
//   ui::ChatRules rules = ui::baseChatRules(controller);
//   rules.edit = [this](const ChatMessage &m) { startEditing(m); };

#include <memory>

#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/screen/chat_rules.h"

namespace cv::ui {

// Once the controller is gone every question is answered no and every
// action does nothing.
ChatRules baseChatRules(std::weak_ptr<chat::BaseChatController> chat);

} // namespace cv::ui
