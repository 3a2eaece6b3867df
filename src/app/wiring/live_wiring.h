#pragma once
// The live connection's ports on top of the application's services, and the
// registration of `WebSocketService` in the service locator.

#include <memory>

#include "data/services/live/live_ports.h"

namespace cv {

class AuthService;
class DeviceIdentity;
class Injector;

class AuthTokenSource final : public LiveTokenSource {
public:
    explicit AuthTokenSource(std::shared_ptr<AuthService> auth) : _auth(std::move(auth)) {}
    QCoro::Task<std::optional<QString>> ensureValidToken() override;
    std::optional<qint64> timeUntilExpiryMs(const QString &token) override;

private:
    std::shared_ptr<AuthService> _auth;
};

class DeviceIdentitySource final : public LiveDeviceIdSource {
public:
    explicit DeviceIdentitySource(std::shared_ptr<DeviceIdentity> identity) : _identity(std::move(identity)) {}
    QCoro::Task<QString> ensureDeviceId() override;

private:
    std::shared_ptr<DeviceIdentity> _identity;
};

// Replaces the navigation stack through the `NavigationService` of the
// locator, looked up at each redirect (not awaited: it completes when the
// route is popped).
class LocatorNavigator final : public LiveNavigator {
public:
    void replaceStack(const QString &route) override;
};

// Registers `WebSocketService` as a lazy singleton: built at its first lookup
// with the `AuthService` and `DeviceIdentity` registered by then.
void registerWebSocketService(Injector &locator);

} // namespace cv
