#pragma once
// The services a chat controller works with. Built from the service locator
// in the running program (`fromLocator`); tests build it by hand, one bundle
// per simulated installation, so several signed-in clients can share one
// process.

#include <QString>
#include <memory>
#include <optional>

namespace cv {
class ChatListService;
class ChatMediaService;
class DeviceIdentity;
class EncryptionService;
class IdentityService;
class Injector;
class NotificationService;
class PresenceService;
class SafeSpaceService;
class WebSocketService;
} // namespace cv

namespace cv::chat {

class SafespaceInboxController;

struct ChatServices {
    // Required.
    std::shared_ptr<IdentityService> identity; // the user's own identity
    std::shared_ptr<ChatListService> chats;    // roulette histories: memory, store, archive
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<DeviceIdentity> device; // this installation's device id
    // Optional: a missing one turns its feature off.
    std::shared_ptr<ChatMediaService> media;            // one-time media marks
    std::shared_ptr<PresenceService> presence;          // partner presence (private chat)
    std::shared_ptr<NotificationService> notifications; // open-chat id (private chat)
    std::shared_ptr<SafeSpaceService> safespace;        // match lookup (private chat)
    // The one writer of the stored Safespace conversations (private chat).
    // Not filled by fromLocator (that would tie the chat core to the
    // Safespace module): privateChatServices (ui/chat) sets it.
    std::shared_ptr<SafespaceInboxController> safespaceInbox;

    // Every service as the locator holds it.
    static ChatServices fromLocator(Injector &locator);

    // This installation's device id as held in memory; none before it is known.
    std::optional<QString> deviceId() const;
};

} // namespace cv::chat
