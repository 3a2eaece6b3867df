/*
 * Collects the chat engine's services from the locator and registers the shared tracker of sends
 * in flight. Required services are fetched outright, whereas media and pending sends may be null
 * in the result, so pages must test those two before use.
 */
#include "app/wiring/chat_services_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/storage/device_identity.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/chatkit/engine/pending_sends.h"

namespace cv::chat {

ChatServices chatServicesFrom(Injector &locator) {
    ChatServices services;
    services.identity = locator.get<IdentityService>();
    services.chats = locator.get<ChatListService>();
    services.encryption = locator.get<EncryptionService>();
    services.live = locator.get<WebSocketService>();
    services.device = locator.get<DeviceIdentity>();
    // Tested first because get raises on a missing service; null tells the page to do without.
    services.media = locator.isRegistered<ChatMediaService>() ? locator.get<ChatMediaService>() : nullptr;
    services.pendingSends = locator.isRegistered<PendingSends>() ? locator.get<PendingSends>() : nullptr;
    return services;
}

void registerPendingSends(Injector &locator) {
    Injector *at = &locator;
    locator.registerLazySingleton<PendingSends>([at] {
        // The device object is captured, not its id: cachedId is read at each call, so an id
        // cleared by an account switch is not kept here.
        std::shared_ptr<DeviceIdentity> device = at->get<DeviceIdentity>();
        return std::make_shared<PendingSends>(at->get<WebSocketService>(), at->get<ChatListService>(),
                                              [device] { return device->cachedId(); });
    });
}

} // namespace cv::chat
