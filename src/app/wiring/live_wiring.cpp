/*
 * Adapts the authentication, device identity and navigation services to the narrow ports the live
 * connection works with, and builds the connection over them. The adapters add no state beyond the
 * pointer to the wrapped service.
 */
#include "app/wiring/live_wiring.h"

#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/device_identity.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

QCoro::Task<std::optional<QString>> AuthTokenSource::ensureValidToken() {
    // The local copy lives in the coroutine frame, so the service survives a suspension even if
    // this adapter is destroyed meanwhile; a suspended task does not keep the adapter alive.
    auto auth = _auth;
    co_return co_await auth->ensureValidToken();
}

std::optional<qint64> AuthTokenSource::timeUntilExpiryMs(const QString &token) {
    return AuthService::timeUntilExpiryMs(token);
}

QCoro::Task<QString> DeviceIdentitySource::ensureDeviceId() {
    auto identity = _identity;
    co_return co_await identity->ensure();
}

void LocatorNavigator::replaceStack(const QString &route) {
    // Without a navigation service the redirect is logged and dropped, so the live connection
    // carries on without an exception or a pending task.
    if (!injector().isRegistered<NavigationService>()) {
        Logger::error(QStringLiteral("No navigation for ") + route);
        return;
    }
    startDetached(injector().get<NavigationService>()->pushAndRemoveUntil(route),
                  QStringLiteral("Navigation to ") + route);
}

void registerWebSocketService(Injector &locator) {
    locator.registerLazySingleton<WebSocketService>([&locator] {
        return std::make_shared<WebSocketService>(std::make_shared<AuthTokenSource>(locator.get<AuthService>()),
                                                  std::make_shared<DeviceIdentitySource>(locator.get<DeviceIdentity>()),
                                                  std::make_shared<LocatorNavigator>());
    });
}

} // namespace cv
