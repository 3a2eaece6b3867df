/*
 * Registers the application's services with the locator and supplies the links between them that
 * no single service owns. Sign-out work and the notifications' view of the identity are passed as
 * callbacks that consult the locator only when they run. The callbacks hold the locator by
 * reference, so it must outlive the services that keep them.
 */
#include "app/service_wiring.h"

#include "data/services/auth/wiring/auth_wiring.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/wiring/encryption_wiring.h"
#include "data/services/history/wiring/history_wiring.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/wiring/live_wiring.h"
#include "data/services/notifications/wiring/notifications_wiring.h"
#include "data/services/presence/presence_registration.h"
#include "data/services/presence/presence_service.h"
#include "routing/navigation_service.h"

namespace cv {

namespace {
// The notifications name the user's current identity through the identity
// service's cached one.
class CachedIdentitySource final : public CurrentIdentitySource {
public:
    explicit CachedIdentitySource(std::shared_ptr<IdentityService> identities) : _identities(std::move(identities)) {}

    // Reads the cache on each call, so an identity change is seen at once. Without an identity the
    // result is nullopt; an identity without an id is still returned, with an empty id.
    std::optional<CurrentIdentity> currentIdentity() const override {
        const auto &identity = _identities->cachedIdentity();
        if (!identity) return std::nullopt;
        return CurrentIdentity{identity->id.value_or(QString()), identity->nickname};
    }

private:
    std::shared_ptr<IdentityService> _identities;
};
} // namespace

void registerApplicationServices(Injector &locator) {
    locator.registerLazySingleton<NavigationService>([] { return std::make_shared<NavigationService>(); });

    AuthWiringExtras extras;
    // Presence and encryption are registered further down, after the auth services take these
    // hooks, hence the lookup at call time. A service that is not registered is skipped.
    extras.disconnectPresence = [&locator] {
        if (locator.isRegistered<PresenceService>()) locator.get<PresenceService>()->disconnect();
    };
    // Contains no wait, so the reset is a plain call; the coroutine form only gives the hook its
    // Task type.
    extras.resetEncryption = [&locator]() -> QCoro::Task<void> {
        if (locator.isRegistered<EncryptionService>()) locator.get<EncryptionService>()->reset();
        co_return;
    };
    registerAuthServices(locator, std::move(extras));
    registerRestServices(locator);
    registerEncryptionServices(locator);
    registerHistoryServices(locator);
    registerWebSocketService(locator);
    registerPresenceService(locator);
    // Passing a factory puts off the identity service lookup until the source is asked for.
    registerNotificationService(
        locator, [&locator] { return std::make_shared<CachedIdentitySource>(locator.get<IdentityService>()); });
}

} // namespace cv
