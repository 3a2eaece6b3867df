#pragma once
// Registers `AccountSwitchService` lazily in the service locator. Its hooks
// look every service up when they run (`AccountManager`, `AuthService`,
// `ScopedSecureStorage`, `ScopedPrefs`, `MessageStore`, `WebSocketService`,
// `EncryptionService`, `IdentityService`, `DeviceIdentity`,
// `NavigationService`), so the registration order does not matter; a service
// that is not registered is skipped.
//
// The list controllers and session repair are reached through
// `AccountSwitchExtras`; their owners fill them in when they register them.

#include <functional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"

namespace cv {

class Injector;

struct AccountSwitchExtras {
    // ChatListController.reset / SafespaceInboxController.reset, awaited.
    std::function<QCoro::Task<void>()> resetChatList;
    std::function<QCoro::Task<void>()> resetSafespaceInbox;
    // SessionRecoveryService.reset.
    std::function<void()> resetSessionRecovery;
    // IdentityService.reloadDiskCache.
    std::function<void()> reloadIdentityDiskCache;
    // Bind the list controllers to the identity; started, not awaited.
    std::function<void(const Identity &identity)> bindChatList;
    std::function<void(const Identity &identity)> bindSafespaceInbox;
};

void registerAccountSwitchService(Injector &locator, AccountSwitchExtras extras = {});

// The in-memory teardown of the registered `AccountSwitchService`, for the
// backend login and the logout paths (AuthWiringExtras::teardownInMemory).
std::function<QCoro::Task<void>()> accountTeardownHook(Injector &locator);

} // namespace cv
