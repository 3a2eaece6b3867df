/*
 * Registers the sign-in service, the API client and the REST services built over it as lazy
 * singletons. Looking up ApiClient builds AuthService first, and AuthService in turn resolves the
 * account list, the device identity and the secure storage; the REST services then share that one
 * client. Collaborators captured as shared_ptr are fixed when the factory runs, while navigation,
 * presence and the live connection are looked up at each call through the global injector(). The
 * Injector passed in is captured by reference and must outlive its factories.
 */
#include "app/wiring/auth_wiring.h"

#include "data/services/account/device_service.h"
#include "data/services/account/report_service.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/scoped_key_store.h"
#include "data/services/diagnostics/diagnostics_reporter.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/profile/preferences_service.h"
#include "data/services/profile/profile_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_prefs.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

namespace {

// A free coroutine, so that the shared_ptr lives in its own frame. A coroutine lambda would read
// its captures from the closure object, which may be gone by the time the task resumes.
QCoro::Task<QString> ensureDeviceId(std::shared_ptr<DeviceIdentity> identity) { co_return co_await identity->ensure(); }

QCoro::Task<void> activate(std::shared_ptr<AccountManager> accounts, QString accountId) {
    co_await accounts->activate(accountId);
}

QCoro::Task<void> deactivate(std::shared_ptr<AccountManager> accounts) { co_await accounts->deactivate(); }

// Replaces the navigation stack; not awaited (it completes when the route is popped).
void replaceAllRoutes(const QString &route) {
    // Uses the global injector() and not the locator given to registerAuthServices, since a plain
    // function has no captures. A NavigationService registered only in some other Injector is
    // therefore not found, and the request ends in the log.
    if (!injector().isRegistered<NavigationService>()) {
        Logger::error(QStringLiteral("No navigation for ") + route);
        return;
    }
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(route),
                  QStringLiteral("Navigation to ") + route);
}

QCoro::Task<std::optional<QString>> currentAccessToken(std::shared_ptr<AuthService> auth) {
    co_return co_await auth->accessToken();
}

// Gathers the whole device metadata and keeps one field of it, so each call costs a full
// collection.
QCoro::Task<std::optional<QString>> appVersionOf(std::shared_ptr<DeviceIdentity> identity) {
    const DeviceMetadata metadata = co_await identity->collectMetadata();
    co_return metadata.appVersion;
}

} // namespace

void registerAuthServices(Injector &locator, AuthWiringExtras extras) {
    // Runs once, at the first AuthService lookup. AccountManager, DeviceIdentity and
    // ScopedSecureStorage must be registered by then. ApiClient must not be looked up in here,
    // because its own factory asks for AuthService and the two would wait on each other.
    locator.registerLazySingleton<AuthService>([&locator, extras] {
        auto accounts = locator.get<AccountManager>();
        auto devices = locator.get<DeviceIdentity>();
        AuthServiceHooks hooks;
        hooks.deviceId = [devices] { return ensureDeviceId(devices); };
        // Passed through unchanged, as is resetEncryption below; both are empty functions when the
        // extras do not set them.
        hooks.teardownInMemory = extras.teardownInMemory;
        hooks.activateAccount = [accounts](QString accountId) { return activate(accounts, accountId); };
        hooks.deactivateAccount = [accounts] { return deactivate(accounts); };
        // Asked afresh on each call, so the answer follows activations and deactivations made
        // after this service was built.
        hooks.hasActiveAccount = [accounts] { return accounts->activeAccountId().has_value(); };
        hooks.resetEncryption = extras.resetEncryption;
        return std::make_shared<AuthService>(
            std::make_shared<crypto::ScopedKeyStore>(locator.get<ScopedSecureStorage>()), hooks);
    });
    locator.registerLazySingleton<ApiClient>([&locator, extras] {
        auto devices = locator.get<DeviceIdentity>();
        ApiClientHooks hooks;
        hooks.deviceId = [devices] { return ensureDeviceId(devices); };
        hooks.replaceAllRoutes = replaceAllRoutes;
        // A callback from the extras replaces the default entirely. The default checks the
        // registration at the moment of the call, so PresenceService may be registered after
        // ApiClient has been built, or not at all.
        hooks.disconnectPresence = extras.disconnectPresence ? extras.disconnectPresence : [] {
            if (injector().isRegistered<PresenceService>()) injector().get<PresenceService>()->disconnect();
        };
        hooks.disconnectLiveConnection = [] {
            if (injector().isRegistered<WebSocketService>()) injector().get<WebSocketService>()->disconnect();
        };
        // This lookup builds AuthService if it does not exist yet, which fixes the direction of
        // the dependency: the client knows the sign-in service, not the reverse.
        return std::make_shared<ApiClient>(locator.get<AuthService>(), hooks);
    });
}

void registerRestServices(Injector &locator) {
    // The chat list and roulette histories join the identity service when
    // their service is registered (it needs the history services).
    locator.registerLazySingleton<IdentityService>([&locator] {
        // The registration is tested once, when IdentityService is first looked up. If
        // ChatListService is registered only after that, the singleton keeps the default hooks for
        // its whole life, so register ChatListService before anything asks for IdentityService.
        ChatHistoryHooks chats;
        if (locator.isRegistered<ChatListService>()) chats = chatHistoryHooks(locator.get<ChatListService>());
        return std::make_shared<IdentityService>(locator.get<ApiClient>(), locator.get<ScopedPrefs>(),
                                                 std::move(chats));
    });
    locator.registerLazySingleton<DeviceService>(
        [&locator] { return std::make_shared<DeviceService>(locator.get<ApiClient>()); });
    locator.registerLazySingleton<ReportService>(
        [&locator] { return std::make_shared<ReportService>(locator.get<ApiClient>()); });
    locator.registerLazySingleton<ProfileService>(
        [&locator] { return std::make_shared<ProfileService>(locator.get<ApiClient>()); });
    locator.registerLazySingleton<PreferencesService>(
        [&locator] { return std::make_shared<PreferencesService>(locator.get<ApiClient>()); });
    // The reporter receives functions and not values: the token and the app version are fetched
    // when it asks for them, so a token renewed or cleared after construction is not held here as
    // a stale copy.
    locator.registerLazySingleton<DiagnosticsReporter>([&locator] {
        auto auth = locator.get<AuthService>();
        auto devices = locator.get<DeviceIdentity>();
        DiagnosticsReporter::Sources sources;
        sources.accessToken = [auth] { return currentAccessToken(auth); };
        sources.appVersion = [devices] { return appVersionOf(devices); };
        return std::make_shared<DiagnosticsReporter>(locator.get<ApiClient>(), locator.get<PreferencesStore>(),
                                                     sources);
    });
}

} // namespace cv
