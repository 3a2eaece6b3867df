#pragma once
// Desktop notifications on Linux desktops through the freedesktop
// notification service (org.freedesktop.Notifications on the session bus).
// Where no such service answers, the notification goes to the tray icon's
// message balloon instead, when there is one.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <map>
#include <memory>

#include "platform/notifications_plugin.h"
#include "util/lifetime_guard.h"

namespace cv::runner {

// The tray icon's message balloon (QSystemTrayIcon::showMessage).
class NotificationBalloon {
public:
    virtual ~NotificationBalloon() = default;
    virtual bool canShowBalloon() const = 0;
    // `onClick` runs when the user clicks the balloon.
    virtual void showBalloon(const QString &title, const QString &body, std::function<void()> onClick) = 0;
};

// The balloon of a QSystemTrayIcon that someone else owns (the tray plugin),
// found through `icon` at each use. The tray tells only that the latest
// balloon was clicked, so only the latest balloon's action is kept.
class TrayIconBalloon final : public QObject, public NotificationBalloon {
    Q_OBJECT
public:
    explicit TrayIconBalloon(std::function<QSystemTrayIcon *()> icon) : _icon(std::move(icon)) {}
    bool canShowBalloon() const override;
    void showBalloon(const QString &title, const QString &body, std::function<void()> onClick) override;

private:
    std::function<QSystemTrayIcon *()> _icon;
    QPointer<QSystemTrayIcon> _connectedIcon;
    std::function<void()> _onClick;
};

class FreedesktopNotifications final : public QObject, public platform::NotificationsPlugin {
    Q_OBJECT
public:
    static constexpr const char *kService = "org.freedesktop.Notifications";
    static constexpr const char *kPath = "/org/freedesktop/Notifications";
    static constexpr const char *kInterface = "org.freedesktop.Notifications";
    // The action a click on the notification's body invokes.
    static constexpr const char *kDefaultAction = "default";
    static constexpr int kCallTimeoutMs = 5000;

    explicit FreedesktopNotifications(std::shared_ptr<NotificationBalloon> fallback = nullptr,
                                      QDBusConnection bus = QDBusConnection::sessionBus(),
                                      QString service = QString::fromLatin1(kService));
    ~FreedesktopNotifications() override;

    QCoro::Task<void> initialize(platform::NotificationSetup setup) override;
    // Raises when neither the service nor the balloon can show it.
    QCoro::Task<void> show(platform::DesktopNotification notification, std::function<void()> onClick) override;

    // Notifications shown whose click is still awaited (tests).
    int pendingClickCount() const { return int(_clickActions.size()); }

private slots:
    // D-Bus connects these by their signatures' text, so they keep the
    // names of the signals they receive.
    // NOLINTBEGIN(readability-identifier-naming)
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);
    // NOLINTEND(readability-identifier-naming)

private:
    void _showInBalloon(const platform::DesktopNotification &notification, std::function<void()> onClick,
                        const QString &why);

    std::shared_ptr<NotificationBalloon> _fallback;
    QDBusConnection _bus;
    QString _service;
    QString _appName = QStringLiteral("Corvantis");
    // By the id the service gave each notification.
    std::map<uint, std::function<void()>> _clickActions;
    LifetimeGuard _lifetime;
};

} // namespace cv::runner
