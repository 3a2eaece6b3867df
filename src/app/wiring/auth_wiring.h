#pragma once
// Registration of `AuthService` and `ApiClient` in the service locator, both
// lazy, wired to `ScopedSecureStorage`, `AccountManager`, `DeviceIdentity`,
// `NavigationService`, `WebSocketService` and `PresenceService` (looked up
// when needed, so the registration order does not matter).
//
// Collaborators that do not exist yet are reached through `AuthWiringExtras`;
// their owners fill them in when they register their services.

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace cv {

class Injector;

struct AuthWiringExtras {
    // Account switching: tears the in-memory state of the previous account down.
    std::function<QCoro::Task<void>()> teardownInMemory;
    // EncryptionService.reset.
    std::function<QCoro::Task<void>()> resetEncryption;
    // PresenceService.disconnect; by default the registered PresenceService.
    std::function<void()> disconnectPresence;
};

void registerAuthServices(Injector &locator, AuthWiringExtras extras = {});

// Registers, each lazily over the `ApiClient`: `IdentityService` (with
// `ScopedPrefs`), `DeviceService`, `ReportService`, `ProfileService`,
// `PreferencesService` and `DiagnosticsReporter` (with `AuthService`, the
// preferences store and `DeviceIdentity`).
void registerRestServices(Injector &locator);

} // namespace cv
