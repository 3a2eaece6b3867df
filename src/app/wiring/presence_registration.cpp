/*
 * Registers presence over the REST client and the live connection, so the first presence lookup
 * also builds the WebSocketService if nothing has asked for it before.
 */
#include "app/wiring/presence_registration.h"

#include "data/services/api/api_client.h"
#include "data/services/core/injector.h"
#include "data/services/presence/presence_service.h"

namespace cv {

void registerPresenceService(Injector &locator) {
    locator.registerLazySingleton<PresenceService>([&locator] {
        return std::make_shared<PresenceService>(locator.get<ApiClient>(), locator.get<WebSocketService>());
    });
}

} // namespace cv
