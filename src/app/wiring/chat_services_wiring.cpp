#include "app/wiring/chat_services_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/storage/device_identity.h"
#include "ui/chatkit/engine/chat_services.h"

namespace cv::chat {

ChatServices chatServicesFrom(Injector &locator) {
    ChatServices services;
    services.identity = locator.get<IdentityService>();
    services.chats = locator.get<ChatListService>();
    services.encryption = locator.get<EncryptionService>();
    services.live = locator.get<WebSocketService>();
    services.device = locator.get<DeviceIdentity>();
    services.media = locator.isRegistered<ChatMediaService>() ? locator.get<ChatMediaService>() : nullptr;
    return services;
}

} // namespace cv::chat
