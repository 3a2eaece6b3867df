#include "data/services/account/account_switch_service.h"

#include "data/services/api/http_transport.h"
#include "data/services/core/logger.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv {

namespace {

void replaceAll(const AccountSwitchHooks &hooks, const QString &route, const QVariant &argument = {}) {
    if (hooks.replaceAllRoutes) hooks.replaceAllRoutes(route, argument);
}

// The local keys, then the server synchronisation in the background. The boot
// waits only for `localKeys`; a failure anywhere in the chain is logged and
// stops it.
QCoro::Task<void> keyChain(std::function<QCoro::Task<void>()> ensureLocalKeys,
                           std::function<QCoro::Task<void>()> synchronize, Deferred<void> localKeys) {
    try {
        if (ensureLocalKeys) co_await ensureLocalKeys();
    } catch (...) {
        Logger::error(QStringLiteral("Background key synchronization failed."), currentExceptionText());
        localKeys.reject(std::current_exception());
        co_return;
    }
    localKeys.resolve();
    try {
        if (synchronize) co_await synchronize();
    } catch (...) {
        Logger::error(QStringLiteral("Background key synchronization failed."), currentExceptionText());
    }
}

} // namespace

QCoro::Task<void> AccountSwitchService::runTeardown(InMemoryTeardownHooks hooks) {
    if (hooks.resetChatList) co_await hooks.resetChatList();
    if (hooks.resetSafespaceInbox) co_await hooks.resetSafespaceInbox();
    if (hooks.resetSessionRecovery) hooks.resetSessionRecovery();
    if (hooks.disconnectLiveConnection) hooks.disconnectLiveConnection();
    if (hooks.resetEncryption) hooks.resetEncryption();
    if (hooks.clearCachedToken) hooks.clearCachedToken();
    if (hooks.clearIdentityCaches) hooks.clearIdentityCaches();
    if (hooks.clearCachedDeviceId) hooks.clearCachedDeviceId();
    if (hooks.clearCachedPreferences) hooks.clearCachedPreferences();
}

QCoro::Task<void> AccountSwitchService::teardownInMemory() { return runTeardown(_hooks.teardown); }

QCoro::Task<void> AccountSwitchService::switchTo(QString accountId) {
    const AccountSwitchHooks hooks = _hooks;
    const std::optional<QString> active = hooks.activeAccountId ? hooks.activeAccountId() : std::nullopt;
    if (active && *active == accountId) co_return;
    co_await runTeardown(hooks.teardown);
    if (hooks.activateAccount) co_await hooks.activateAccount(accountId);
    co_await _boot(hooks);
}

QCoro::Task<void> AccountSwitchService::_bootIntoActiveAccount() { return _boot(_hooks); }

QCoro::Task<void> AccountSwitchService::_boot(AccountSwitchHooks hooks) {
    // Every outcome replaces the navigation stack, so no screen of the
    // previous account survives.
    try {
        std::optional<QString> token;
        if (hooks.accessToken) token = co_await hooks.accessToken();
        if (!token) {
            replaceAll(hooks, QStringLiteral("/login"));
            co_return;
        }

        Logger::debug(QStringLiteral("account_switch: ws.connect"));
        if (hooks.connectLiveConnection) co_await hooks.connectLiveConnection();

        Logger::debug(QStringLiteral("account_switch: encryption.ensureLocalKeys"));
        Deferred<void> localKeys;
        startDetached(keyChain(hooks.ensureLocalKeys, hooks.synchronizeKeysWithServer, localKeys),
                      QStringLiteral("Background key synchronization"));

        Logger::debug(QStringLiteral("account_switch: identity.reloadDiskCache"));
        if (hooks.reloadIdentityDiskCache) hooks.reloadIdentityDiskCache();

        // Push registration has no desktop counterpart; the line keeps the
        // boot's trace comparable across platforms.
        Logger::debug(QStringLiteral("account_switch: fcm.reregister"));

        std::optional<Identity> identity;
        if (hooks.getIdentity) identity = co_await hooks.getIdentity();
        co_await localKeys;

        Logger::debug(QStringLiteral("account_switch: push dashboard"));
        if (!identity) {
            replaceAll(hooks, QStringLiteral("/onboarding"), QVariant(*token));
            co_return;
        }
        // The dashboard does not look at the expiry; its screens handle an
        // expired identity themselves.
        if (hooks.bindChatList) hooks.bindChatList(*identity);
        if (hooks.bindSafespaceInbox) hooks.bindSafespaceInbox(*identity);
        replaceAll(hooks, QStringLiteral("/dashboard"), QVariant::fromValue(*identity));
    } catch (...) {
        Logger::error(QStringLiteral("Account switch failed to boot account"), currentExceptionText());
        replaceAll(hooks, QStringLiteral("/login"));
    }
}

QCoro::Task<void> AccountSwitchService::addAccount() {
    const AccountSwitchHooks hooks = _hooks;
    try {
        bool signedIn = false;
        if (hooks.signInWithGoogle) signedIn = co_await hooks.signInWithGoogle();
        if (!signedIn) co_return;
        co_await _boot(hooks);
    } catch (const TransportError &) {
        if (hooks.showSnackBar) hooks.showSnackBar(QString::fromLatin1(kUnreachableMessage));
    } catch (const TimeoutError &) {
        if (hooks.showSnackBar) hooks.showSnackBar(QString::fromLatin1(kUnreachableMessage));
    } catch (...) {
        Logger::error(QStringLiteral("Add account failed."), currentExceptionText());
        if (hooks.showSnackBar) hooks.showSnackBar(QString::fromLatin1(kSignInFailedMessage));
    }
}

QCoro::Task<void> AccountSwitchService::removeAccount(QString accountId) {
    const AccountSwitchHooks hooks = _hooks;
    const std::optional<QString> active = hooks.activeAccountId ? hooks.activeAccountId() : std::nullopt;
    const StorageScope scope = hooks.scopeFor ? hooks.scopeFor(accountId) : StorageScope();
    if (active && *active == accountId) {
        // The signed-out account's scoped preferences and message store stay on
        // the device; logout deletes its secure keys and drops it from the list.
        if (hooks.logout) co_await hooks.logout();
        // Its pictures do not stay for whoever signs in next. After the logout,
        // so that no download still running for it writes the folder again.
        if (hooks.deleteImageCacheScope) co_await hooks.deleteImageCacheScope(scope);
        const QStringList remaining = hooks.accounts ? hooks.accounts() : QStringList();
        if (remaining.isEmpty()) {
            // Nothing of the signed-out account may stay in memory behind the login.
            co_await runTeardown(hooks.teardown);
            replaceAll(hooks, QStringLiteral("/login"));
            co_return;
        }
        co_await switchTo(remaining.first());
        co_return;
    }
    // Another account: its data is reached through its own scope; the active
    // account, its screen, connection and caches are not touched.
    if (hooks.deleteSecureScope) co_await hooks.deleteSecureScope(scope);
    if (hooks.removeScopedPreference) co_await hooks.removeScopedPreference(QString::fromLatin1(kChatsCacheKey), scope);
    if (hooks.deleteMessageStoreScope) co_await hooks.deleteMessageStoreScope(scope);
    if (hooks.deleteImageCacheScope) co_await hooks.deleteImageCacheScope(scope);
    if (hooks.removeFromList) co_await hooks.removeFromList(accountId);
}

} // namespace cv
