/*
 * Sends each notification as a D-Bus Notify call and waits for the reply, whose id becomes the key
 * of the click action. Later signals carrying that id run the action or drop it. Without a bus
 * connection, or when the call fails, the notification goes to the balloon, and show raises if
 * that is not possible either. The balloon side holds a single action, replaced by each new
 * balloon.
 */
#include "runner/plugins/freedesktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>
#include <stdexcept>
#include <utility>

#include "util/deferred.h"

namespace cv::runner {

bool TrayIconBalloon::canShowBalloon() const {
    QSystemTrayIcon *icon = _icon ? _icon() : nullptr;
    return icon && icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages();
}

void TrayIconBalloon::showBalloon(const QString &title, const QString &body, std::function<void()> onClick) {
    QSystemTrayIcon *icon = _icon ? _icon() : nullptr;
    if (!icon) throw std::runtime_error("No tray icon for the notification balloon");
    // Connects once per icon, so repeated balloons do not stack up handlers that each answer a
    // click. The QPointer turns null when the old icon is destroyed, so a new icon is connected
    // even if it reuses the address.
    if (_connectedIcon != icon) {
        _connectedIcon = icon;
        QObject::connect(icon, &QSystemTrayIcon::messageClicked, this, [this] {
            // The action is taken out before it runs: a second click finds nothing, and an action
            // that shows another balloon can store a new one without replacing the function being
            // executed.
            auto action = std::exchange(_onClick, {});
            if (action) action();
        });
    }
    _onClick = std::move(onClick);
    icon->showMessage(title, body, QSystemTrayIcon::Information);
}

FreedesktopNotifications::FreedesktopNotifications(std::shared_ptr<NotificationBalloon> fallback, QDBusConnection bus,
                                                   QString service)
    : _fallback(std::move(fallback)), _bus(std::move(bus)), _service(std::move(service)) {
    if (!_bus.isConnected()) return;
    const QString path = QString::fromLatin1(kPath);
    const QString interface = QString::fromLatin1(kInterface);
    // Signals only from the service's owner, also one that starts later.
    _bus.connect(_service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    _bus.connect(_service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

// Expired before the members are destroyed, so a show that resumes later finds its token dead and
// leaves without touching them.
FreedesktopNotifications::~FreedesktopNotifications() { _lifetime.expire(); }

QCoro::Task<void> FreedesktopNotifications::initialize(platform::NotificationSetup setup) {
    // The shortcut policy concerns Windows only.
    if (!setup.appName.isEmpty()) _appName = setup.appName;
    co_return;
}

QCoro::Task<void> FreedesktopNotifications::show(platform::DesktopNotification notification,
                                                 std::function<void()> onClick) {
    if (!_bus.isConnected()) {
        _showInBalloon(notification, std::move(onClick), QStringLiteral("no D-Bus session bus"));
        co_return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(_service, QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    QStringList actions;
    // The list holds pairs of key and label, so these two strings are one action. Without a click
    // handler no action is offered.
    if (onClick) actions << QString::fromLatin1(kDefaultAction) << QStringLiteral("Open");
    QVariantMap hints;
    if (notification.silent) hints.insert(QStringLiteral("suppress-sound"), true);
    // Order and integer types must match Notify's signature. The uint 0 replaces no earlier
    // notification, and -1 leaves the expiry time to the service.
    call << _appName << uint(0) << QString() << notification.title << notification.body << actions << hints << int(-1);

    Deferred<QDBusMessage> answered;
    auto *watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, kCallTimeoutMs), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                     [answered](QDBusPendingCallWatcher *finished) mutable {
                         finished->deleteLater();
                         answered.resolve(finished->reply());
                     });
    // Taken before suspending, because this object may be destroyed while the reply is awaited;
    // nothing of it may be used afterwards until the token has been checked.
    const LifetimeToken lifetime = _lifetime.token();
    const QDBusMessage reply = co_await answered;
    if (!lifetime.alive()) co_return;

    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        // If the reply carries id 7, the action is stored under 7, and ActionInvoked with 7 and
        // "default" finds it. An error reply or one without arguments goes on to the balloon
        // instead.
        const uint id = reply.arguments().constFirst().toUInt();
        if (onClick) _clickActions[id] = std::move(onClick);
        co_return;
    }
    _showInBalloon(notification, std::move(onClick), reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
}

void FreedesktopNotifications::_showInBalloon(const platform::DesktopNotification &notification,
                                              std::function<void()> onClick, const QString &why) {
    if (!_fallback || !_fallback->canShowBalloon())
        throw std::runtime_error(("No desktop notification service (" + why + ")").toStdString());
    _fallback->showBalloon(notification.title, notification.body, std::move(onClick));
}

void FreedesktopNotifications::onActionInvoked(uint id, const QString &actionKey) {
    if (actionKey != QLatin1String(kDefaultAction)) return;
    const auto it = _clickActions.find(id);
    if (it == _clickActions.end()) return;
    // Once: the notification is gone after a click.
    auto action = std::move(it->second);
    _clickActions.erase(it);
    if (action) action();
}

void FreedesktopNotifications::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    // Erasing an id that is not in the map does nothing, so a close that follows a click, or one
    // for another program's notification, has no effect.
    _clickActions.erase(id);
}

} // namespace cv::runner
