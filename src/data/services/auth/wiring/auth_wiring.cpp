/*
 * Registers lazy factories for AuthService and ApiClient and ties both to the account, device and
 * navigation services through hooks. Building the ApiClient fetches the AuthService from the same
 * locator, so the client's first use also brings the auth service into being. Account and device
 * hooks hold shared pointers taken when the factory runs, while navigation and the live connection
 * are looked up in the global injector at each call.
 */
#include "data/services/auth/wiring/auth_wiring.h"

#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "data/services/auth/wiring/scoped_secure_key_store.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

namespace {

// A free coroutine keeps its by-value shared_ptr in its own frame. A lambda coroutine would read
// the capture through the lambda object, which may be gone after a suspension.
QCoro::Task<QString> ensureDeviceId(std::shared_ptr<DeviceIdentity> identity) { co_return co_await identity->ensure(); }

QCoro::Task<void> activate(std::shared_ptr<AccountManager> accounts, QString accountId) {
    co_await accounts->activate(accountId);
}

QCoro::Task<void> deactivate(std::shared_ptr<AccountManager> accounts) { co_await accounts->deactivate(); }

// Replaces the navigation stack; not awaited (it completes when the route is popped).
void replaceAllRoutes(const QString &route) {
    // Navigation may be registered after the client is built; while it is absent the request is
    // logged and dropped.
    if (!injector().isRegistered<NavigationService>()) {
        Logger::error(QStringLiteral("No navigation for ") + route);
        return;
    }
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(route),
                  QStringLiteral("Navigation to ") + route);
}

} // namespace

void registerAuthServices(Injector &locator, AuthWiringExtras extras) {
    // The factory runs at a later get(), so locator, captured by reference, must still exist then;
    // extras is copied.
    locator.registerLazySingleton<AuthService>([&locator, extras] {
        auto accounts = locator.get<AccountManager>();
        auto devices = locator.get<DeviceIdentity>();
        AuthServiceHooks hooks;
        hooks.deviceId = [devices] { return ensureDeviceId(devices); };
        hooks.teardownInMemory = extras.teardownInMemory;
        hooks.activateAccount = [accounts](QString accountId) { return activate(accounts, accountId); };
        hooks.deactivateAccount = [accounts] { return deactivate(accounts); };
        hooks.hasActiveAccount = [accounts] { return accounts->activeAccountId().has_value(); };
        hooks.resetEncryption = extras.resetEncryption;
        return std::make_shared<AuthService>(std::make_shared<ScopedSecureKeyStore>(locator.get<ScopedSecureStorage>()),
                                             hooks);
    });
    locator.registerLazySingleton<ApiClient>([&locator, extras] {
        auto devices = locator.get<DeviceIdentity>();
        ApiClientHooks hooks;
        hooks.deviceId = [devices] { return ensureDeviceId(devices); };
        hooks.replaceAllRoutes = replaceAllRoutes;
        hooks.disconnectPresence = extras.disconnectPresence;
        hooks.disconnectLiveConnection = [] {
            if (injector().isRegistered<WebSocketService>()) injector().get<WebSocketService>()->disconnect();
        };
        return std::make_shared<ApiClient>(locator.get<AuthService>(), hooks);
    });
}

} // namespace cv
