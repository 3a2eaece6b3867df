#pragma once
// The services of one private chat: the chat engine's, and what the private
// chat adds on top. The wiring fills them from the running program; tests
// build them by hand. A missing optional one turns its feature off.

#include <memory>

#include "ui/chatkit/engine/chat_services.h"

namespace cv {
class NotificationService;
class PresenceService;
class SafeSpaceService;
} // namespace cv

namespace cv::chat {

class ChatListController;
class SafespaceInboxController;

struct PrivateChatServices {
    ChatServices chat;
    std::shared_ptr<PresenceService> presence;          // the partner's presence
    std::shared_ptr<NotificationService> notifications; // which chat is open
    std::shared_ptr<SafeSpaceService> safespace;        // the pair's match and Safespace messages
    // The one writer of the stored Safespace conversations.
    std::shared_ptr<SafespaceInboxController> safespaceInbox;
    // The chat list, told while this chat reads the conversation.
    std::shared_ptr<ChatListController> chatList;
};

} // namespace cv::chat
