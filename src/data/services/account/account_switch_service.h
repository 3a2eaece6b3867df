#pragma once
// Moves the running program from one signed-in account to another without a
// restart: the in-memory state of the account being left is torn down, the
// chosen account is activated and booted (live connection, keys, caches and
// its first screen). Also adds an account by a new Google sign-in and removes
// an account with its stored data.
//
// The service keeps no state. Every collaborator is reached through a hook
// that the wiring resolves in the service locator at the moment of use; a
// hook left empty is skipped.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/storage/storage_scope.h"
#include "domain/models/identity.h"

namespace cv {

// What is held in memory for the active account, forgotten in this order.
// Nothing stored is touched, so running it again (or with no account active)
// is harmless: the backend login and every logout path run it.
struct InMemoryTeardownHooks {
    // ChatListController.reset: subscription, identity, list and previews.
    std::function<QCoro::Task<void>()> resetChatList;
    // SafespaceInboxController.reset: subscription and cached state.
    std::function<QCoro::Task<void>()> resetSafespaceInbox;
    // SessionRecoveryService.reset.
    std::function<void()> resetSessionRecovery;
    // WebSocketService.disconnect: closes and empties the send queue; the
    // listener registrations stay for the next connect.
    std::function<void()> disconnectLiveConnection;
    // EncryptionService.reset: key pairs, database key and caches.
    std::function<void()> resetEncryption;
    // AuthService.clearCachedToken.
    std::function<void()> clearCachedToken;
    // IdentityService.clearCaches: identity, histories, chat list, archived ids.
    std::function<void()> clearIdentityCaches;
    // DeviceIdentity.clearCachedId: the next use reads the stored id again.
    std::function<void()> clearCachedDeviceId;
    // PreferencesService.clearCache: the match filters of the account left.
    std::function<void()> clearCachedPreferences;
};

struct AccountSwitchHooks {
    InMemoryTeardownHooks teardown;

    // AccountManager.
    std::function<std::optional<QString>()> activeAccountId;
    std::function<QStringList()> accounts;
    std::function<QCoro::Task<void>(QString accountId)> activateAccount;
    std::function<QCoro::Task<void>(QString accountId)> removeFromList;
    std::function<StorageScope(QString accountId)> scopeFor;

    // AuthService.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // Google sign-in ending in the backend login (which tears the old account
    // down and activates the new one); false when cancelled or refused.
    std::function<QCoro::Task<bool>()> signInWithGoogle;
    std::function<QCoro::Task<void>()> logout;

    // The stored data of an account that is not active.
    // ScopedSecureStorage.deleteOwnScope: tokens, drive credentials, key material.
    std::function<QCoro::Task<void>(StorageScope scope)> deleteSecureScope;
    // ScopedPrefs.remove of a preference in that scope.
    std::function<QCoro::Task<void>(QString key, StorageScope scope)> removeScopedPreference;
    // MessageStore.deleteScopeDir.
    std::function<QCoro::Task<void>(StorageScope scope)> deleteMessageStoreScope;
    // NetworkImageLoader.deleteAccountCache: the account's downloaded pictures.
    std::function<QCoro::Task<void>(StorageScope scope)> deleteImageCacheScope;

    // The boot.
    std::function<QCoro::Task<void>()> connectLiveConnection;
    std::function<QCoro::Task<void>()> ensureLocalKeys;
    std::function<QCoro::Task<void>()> synchronizeKeysWithServer;
    // IdentityService.reloadDiskCache: histories and chat list of the new account.
    std::function<void()> reloadIdentityDiskCache;
    // IdentityService.getIdentity: none on 404, raises otherwise.
    std::function<QCoro::Task<std::optional<Identity>>()> getIdentity;
    // Bind the two long-lived list controllers; started, not awaited.
    std::function<void(const Identity &identity)> bindChatList;
    std::function<void(const Identity &identity)> bindSafespaceInbox;

    // NavigationService: replace the whole stack; a snackbar.
    std::function<void(const QString &route, const QVariant &argument)> replaceAllRoutes;
    std::function<void(const QString &message)> showSnackBar;
};

class AccountSwitchService {
public:
    static constexpr const char *kChatsCacheKey = "cr_chats_cache";
    static constexpr const char *kUnreachableMessage = "SERVER NOT REACHABLE. CHECK YOUR CONNECTION.";
    static constexpr const char *kSignInFailedMessage = "SIGN IN FAILED. PLEASE TRY AGAIN.";

    explicit AccountSwitchService(AccountSwitchHooks hooks) : _hooks(std::move(hooks)) {}

    // Nothing when the account is already active; otherwise teardown,
    // activation and boot.
    QCoro::Task<void> switchTo(QString accountId);
    // A Google sign-in followed by a boot into the account it activated;
    // failures end in a snackbar, a cancelled sign-in in nothing.
    QCoro::Task<void> addAccount();
    // The active account is signed out (its scoped preferences and message
    // store stay, its picture cache goes) and the first remaining account
    // booted, or the login shown; another account loses its stored data and
    // leaves the list.
    QCoro::Task<void> removeAccount(QString accountId);
    // Forgets everything held in memory for the active account.
    QCoro::Task<void> teardownInMemory();

    // Runs the teardown steps alone (for wiring that has no service yet).
    static QCoro::Task<void> runTeardown(InMemoryTeardownHooks hooks);

private:
    // Brings the active account up and shows its first screen; every outcome
    // replaces the navigation stack.
    QCoro::Task<void> _bootIntoActiveAccount();
    QCoro::Task<void> _boot(AccountSwitchHooks hooks);
    void _replaceAllRoutes(const QString &route, const QVariant &argument = {}) const;

    AccountSwitchHooks _hooks;
};

} // namespace cv
