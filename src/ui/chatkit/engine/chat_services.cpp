#include "ui/chatkit/engine/chat_services.h"

#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/device_identity.h"

namespace cv::chat {

namespace {
template <typename T> std::shared_ptr<T> optional(Injector &locator) {
    return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}
} // namespace

ChatServices ChatServices::fromLocator(Injector &locator) {
    ChatServices services;
    services.identity = locator.get<IdentityService>();
    services.chats = locator.get<ChatListService>();
    services.encryption = locator.get<EncryptionService>();
    services.live = locator.get<WebSocketService>();
    services.device = locator.get<DeviceIdentity>();
    services.media = optional<ChatMediaService>(locator);
    services.presence = optional<PresenceService>(locator);
    services.notifications = optional<NotificationService>(locator);
    services.safespace = optional<SafeSpaceService>(locator);
    return services;
}

std::optional<QString> ChatServices::deviceId() const { return device ? device->cachedId() : std::nullopt; }

} // namespace cv::chat
