#pragma once
// Desktop notifications of the operating system: set up once with the
// application's name, then shown one at a time. A click on a notification
// runs the action given with it, on the UI thread.

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

struct NotificationSetup {
    QString appName;
    // How the system may create a start-menu shortcut for the application
    // (Windows); "requireCreate" asks for one. Other platforms ignore it.
    QString shortcutPolicy;
};

struct DesktopNotification {
    // Unique per notification (a random UUID).
    QString id;
    QString title;
    QString body;
    // Without sound.
    bool silent = false;
};

class NotificationsPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kNotifications;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    virtual QCoro::Task<void> initialize(NotificationSetup setup) = 0;
    // Shows the notification; `onClick`, when set, runs if the user clicks
    // it. Raises when it cannot be shown at all.
    virtual QCoro::Task<void> show(DesktopNotification notification, std::function<void()> onClick) = 0;
};

} // namespace cv::platform
