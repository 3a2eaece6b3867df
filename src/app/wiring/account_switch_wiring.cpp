/*
 * Fills the callback table through which AccountSwitchService reaches the rest of the program, and
 * registers that service lazily. The callbacks made here keep a raw pointer to the Injector and
 * look their service up when they run, so the Injector must outlive the service and any copy of
 * the hooks. Callbacks that use find treat an absent service as nothing to do, while those that
 * use get require it. Asynchronous work passes through small coroutines that own a shared_ptr to
 * their service until they finish. The teardown hook at the end leads back from outside callers
 * into the registered service.
 */
#include "app/wiring/account_switch_wiring.h"

#include "data/services/account/account_switch_service.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/network_image_loader.h"
#include "data/services/profile/preferences_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

namespace {

// The free coroutines keep their arguments in their own frames, so no
// lambda capture has to outlive the call that started them.
QCoro::Task<void> activate(std::shared_ptr<AccountManager> accounts, QString id) { co_await accounts->activate(id); }
QCoro::Task<void> removeFromList(std::shared_ptr<AccountManager> accounts, QString id) {
    co_await accounts->removeFromList(id);
}
QCoro::Task<std::optional<QString>> accessToken(std::shared_ptr<AuthService> auth) {
    co_return co_await auth->accessToken();
}
// Reduces the optional session to a yes or no: an empty result becomes false, and the session
// itself is dropped here because the hook only reports whether there is one.
QCoro::Task<bool> signIn(std::shared_ptr<AuthService> auth) {
    const auto session = co_await auth->signInWithGoogle();
    co_return session.has_value();
}
QCoro::Task<void> logout(std::shared_ptr<AuthService> auth) { co_await auth->logout(); }
QCoro::Task<void> deleteSecureScope(std::shared_ptr<ScopedSecureStorage> storage, StorageScope scope) {
    co_await storage->deleteOwnScope(scope);
}
QCoro::Task<void> removePreference(std::shared_ptr<ScopedPrefs> prefs, QString key, StorageScope scope) {
    co_await prefs->remove(key, scope);
}
QCoro::Task<void> deleteStoreScope(std::shared_ptr<MessageStore> store, StorageScope scope) {
    co_await store->deleteScopeDir(scope);
}
QCoro::Task<void> deleteImageCache(std::shared_ptr<media::NetworkImageLoader> images, StorageScope scope) {
    co_await images->deleteAccountCache(std::move(scope));
}
QCoro::Task<void> connectLive(std::shared_ptr<WebSocketService> live) { co_await live->connect(); }
QCoro::Task<void> ensureLocalKeys(std::shared_ptr<EncryptionService> encryption) {
    co_await encryption->ensureLocalKeys();
}
QCoro::Task<void> synchronizeKeys(std::shared_ptr<EncryptionService> encryption) {
    co_await encryption->synchronizeWithServer();
}
QCoro::Task<std::optional<Identity>> fetchIdentity(std::shared_ptr<IdentityService> identities) {
    co_return co_await identities->getIdentity();
}
// A task that is already complete, for hooks whose service is absent. It lets the caller await the
// result unconditionally, and gives both branches of the conditional expressions below the same
// type.
QCoro::Task<void> nothing() { co_return; }

// Builds the table without looking up a single service, so it can run before the services it names
// are registered. The parameter is turned into a pointer so that the lambdas capture the
// Injector's address by value and not a reference to a local name.
AccountSwitchHooks hooksOver(Injector &locator, const AccountSwitchExtras &extras) {
    Injector *at = &locator;
    AccountSwitchHooks hooks;
    InMemoryTeardownHooks &teardown = hooks.teardown;
    // Copied as given. With default extras these are empty std::function objects, and calling an
    // empty one throws std::bad_function_call, so the user of the table has to test them before
    // the call.
    teardown.resetChatList = extras.resetChatList;
    teardown.resetSafespaceInbox = extras.resetSafespaceInbox;
    teardown.resetSessionRecovery = extras.resetSessionRecovery;
    // This and the following teardown callbacks are synchronous and do nothing when their service
    // is absent, so a teardown can run in a program that registers only some of them.
    teardown.disconnectLiveConnection = [at] {
        if (auto live = at->find<WebSocketService>()) live->disconnect();
    };
    teardown.resetEncryption = [at] {
        if (auto encryption = at->find<EncryptionService>()) encryption->reset();
    };
    teardown.clearCachedToken = [at] {
        if (auto auth = at->find<AuthService>()) auth->clearCachedToken();
    };
    teardown.clearIdentityCaches = [at] {
        if (auto identities = at->find<IdentityService>()) identities->clearCaches();
    };
    teardown.clearCachedDeviceId = [at] {
        if (auto device = at->find<DeviceIdentity>()) device->clearCachedId();
    };
    teardown.clearCachedPreferences = [at] {
        if (auto preferences = at->find<PreferencesService>()) preferences->clearCache();
    };

    // The account list is required, hence get: a missing AccountManager raises
    // ServiceNotRegistered. In the task-returning hooks the lookup is an argument of the coroutine
    // call, so that exception leaves the hook itself and not the task it would have returned.
    hooks.activeAccountId = [at] { return at->get<AccountManager>()->activeAccountId(); };
    hooks.accounts = [at] { return at->get<AccountManager>()->accounts(); };
    hooks.activateAccount = [at](QString id) { return activate(at->get<AccountManager>(), std::move(id)); };
    hooks.removeFromList = [at](QString id) { return removeFromList(at->get<AccountManager>(), std::move(id)); };
    hooks.scopeFor = [at](QString id) { return at->get<AccountManager>()->scopeFor(id); };

    hooks.accessToken = [at] { return accessToken(at->get<AuthService>()); };
    hooks.signInWithGoogle = [at] { return signIn(at->get<AuthService>()); };
    hooks.logout = [at] { return logout(at->get<AuthService>()); };

    // The id and scope parameters are taken by value and moved into the coroutine frame, so the
    // deletion does not depend on variables of the caller while it is suspended.
    hooks.deleteSecureScope = [at](StorageScope scope) {
        return deleteSecureScope(at->get<ScopedSecureStorage>(), std::move(scope));
    };
    hooks.removeScopedPreference = [at](QString key, StorageScope scope) {
        return removePreference(at->get<ScopedPrefs>(), std::move(key), std::move(scope));
    };
    // The message store and the image cache are optional: without them the hook returns a finished
    // task, and the caller's sequence goes on as if the scope had been deleted.
    hooks.deleteMessageStoreScope = [at](StorageScope scope) {
        auto store = at->find<MessageStore>();
        return store ? deleteStoreScope(store, std::move(scope)) : nothing();
    };
    hooks.deleteImageCacheScope = [at](StorageScope scope) {
        auto images = at->find<media::NetworkImageLoader>();
        return images ? deleteImageCache(images, std::move(scope)) : nothing();
    };

    // These three start work again for whichever account is active when they run. Each looks its
    // service up first and passes the shared_ptr on, which keeps the service alive while the
    // coroutine is suspended.
    hooks.connectLiveConnection = [at] {
        auto live = at->find<WebSocketService>();
        return live ? connectLive(live) : nothing();
    };
    hooks.ensureLocalKeys = [at] {
        auto encryption = at->find<EncryptionService>();
        return encryption ? ensureLocalKeys(encryption) : nothing();
    };
    hooks.synchronizeKeysWithServer = [at] {
        auto encryption = at->find<EncryptionService>();
        return encryption ? synchronizeKeys(encryption) : nothing();
    };
    hooks.reloadIdentityDiskCache = extras.reloadIdentityDiskCache;
    hooks.getIdentity = [at] { return fetchIdentity(at->get<IdentityService>()); };
    hooks.bindChatList = extras.bindChatList;
    hooks.bindSafespaceInbox = extras.bindSafespaceInbox;

    // A missing navigator is logged and not thrown, so the caller carries on although the visible
    // route stays as it was.
    hooks.replaceAllRoutes = [at](const QString &route, const QVariant &argument) {
        auto navigation = at->find<NavigationService>();
        if (!navigation) {
            Logger::error(QStringLiteral("No navigation for ") + route);
            return;
        }
        // Not awaited: the navigation completes when the route is popped.
        startDetached(navigation->pushAndRemoveUntil(route, argument), QStringLiteral("Navigation to ") + route);
    };
    hooks.showSnackBar = [at](const QString &message) {
        if (auto navigation = at->find<NavigationService>()) navigation->showSnackBar(message);
    };
    return hooks;
}

QCoro::Task<void> teardownOf(std::shared_ptr<AccountSwitchService> service) { co_await service->teardownInMemory(); }

} // namespace

// The extras are copied into the factory, which runs at the first lookup; filling in the caller's
// own struct after this call has no effect on the hooks.
void registerAccountSwitchService(Injector &locator, AccountSwitchExtras extras) {
    locator.registerLazySingleton<AccountSwitchService>(
        [&locator, extras] { return std::make_shared<AccountSwitchService>(hooksOver(locator, extras)); });
}

// Safe to hand out before AccountSwitchService is registered, because the check is made on each
// call and yields a finished task while it is absent. The late lookup also lets AuthService hold
// this hook although the switch service's own hooks look up AuthService: neither has to exist
// while the other is built.
std::function<QCoro::Task<void>()> accountTeardownHook(Injector &locator) {
    Injector *at = &locator;
    return [at] {
        if (!at->isRegistered<AccountSwitchService>()) return nothing();
        return teardownOf(at->get<AccountSwitchService>());
    };
}

} // namespace cv
