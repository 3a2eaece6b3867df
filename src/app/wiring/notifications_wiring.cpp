/*
 * Connects desktop notifications to the rest of the program: the factory gathers the service's
 * inputs, and the route pusher turns a click into a detached navigation.
 */
#include "app/wiring/notifications_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/notifications/notification_service.h"
#include "routing/navigation_service.h"
#include "util/async.h"

namespace cv {

void LocatorRoutePusher::push(const QString &route) {
    // This goes through the process-wide injector, so the navigation service has to be registered
    // there, whichever locator the notification service came from.
    if (!injector().isRegistered<NavigationService>()) {
        Logger::error(QStringLiteral("No navigation for ") + route);
        return;
    }
    startDetached(injector().get<NavigationService>()->navigateTo(route), QStringLiteral("Navigation to ") + route);
}

void registerNotificationService(Injector &locator,
                                 std::function<std::shared_ptr<CurrentIdentitySource>()> identitySource) {
    locator.registerLazySingleton<NotificationService>([&locator, identitySource = std::move(identitySource)] {
        // An empty identitySource function is allowed and gives the service a null source;
        // otherwise it is called once, while the service is built.
        return std::make_shared<NotificationService>(
            locator.get<WebSocketService>(), identitySource ? identitySource() : nullptr, locator.get<AccountManager>(),
            locator.get<PreferencesStore>(), std::make_shared<LocatorRoutePusher>());
    });
}

} // namespace cv
