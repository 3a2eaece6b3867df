#pragma once
// The desktop notifications' ports on top of the application's services, and
// the registration of `NotificationService` in the service locator.

#include <functional>
#include <memory>

#include "data/services/notifications/notification_ports.h"

namespace cv {

class Injector;

// Pushes through the `NavigationService` of the locator, looked up at each
// click (not awaited: it completes when the route is popped).
class LocatorRoutePusher final : public NotificationNavigator {
public:
    void push(const QString &route) override;
};

// A lazy singleton built at its first lookup with the `WebSocketService`,
// `AccountManager` and `PreferencesStore` registered by then and the
// current-identity source that `identitySource` gives (the identity service's
// cached identity).
void registerNotificationService(Injector &locator,
                                 std::function<std::shared_ptr<CurrentIdentitySource>()> identitySource);

} // namespace cv
