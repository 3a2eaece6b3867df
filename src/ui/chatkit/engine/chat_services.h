#pragma once
// The services the chat engine itself works with. The wiring builds the bundle
// from the service locator; tests build it by hand, one bundle per simulated
// installation, so several signed-in clients can share one process. What a
// single chat adds on top (presence, Safespace, notifications) travels in
// that chat's own services.

#include <QString>
#include <memory>
#include <optional>

namespace cv {
class ChatListService;
class ChatMediaService;
class DeviceIdentity;
class EncryptionService;
class IdentityService;
class WebSocketService;
} // namespace cv

namespace cv::chat {

class PendingSends;

struct ChatServices {
    // Required.
    std::shared_ptr<IdentityService> identity; // the user's own identity
    std::shared_ptr<ChatListService> chats;    // roulette histories: memory, store, archive
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<DeviceIdentity> device; // this installation's device id
    // Optional: a missing one turns its feature off.
    std::shared_ptr<ChatMediaService> media; // one-time media marks
    // The sends in flight of every conversation; a controller without it
    // keeps its own.
    std::shared_ptr<PendingSends> pendingSends;

    // This installation's device id as held in memory; none before it is known.
    std::optional<QString> deviceId() const;
};

} // namespace cv::chat
