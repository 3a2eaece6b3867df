// Runs against a stand-in notification service registered on the test's
// D-Bus session bus (the test command runs inside dbus-run-session); without
// a session bus the service tests are skipped and only the fallback paths run.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "runner/plugins/freedesktop_notifications.h"
#include "support/task_runner.h"
#include "util/async.h"

namespace cv {
namespace {

using runner::FreedesktopNotifications;
using runner::NotificationBalloon;

constexpr qint64 kTimeLimitMs = 10000;

// Puts a time limit on the task, so a reply that never comes fails the test instead of hanging it.
template <typename T> T run(QCoro::Task<T> &&task) {
    return test::runTask(withTimeout(std::move(task), kTimeLimitMs, "D-Bus call timed out"));
}

// The notification server's side of org.freedesktop.Notifications.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;

public slots:
    // Exported as a D-Bus method: the parameter types form the signature susssasa{sv}i, and a call
    // with other types would not reach this slot. The return value travels back as the reply.
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout) {
        calls.append({appName, replacesId, icon, summary, body, actions, hints, timeout});
        // The count is taken after the append, so the first call answers 101 and the second 102.
        // The click test names its notifications by these ids.
        return uint(100 + calls.size());
    }
    QStringList GetCapabilities() { return {"actions", "body"}; }
};

class FakeBalloon : public NotificationBalloon {
public:
    bool canShowBalloon() const override { return available; }
    // Records the text as "title | body" and keeps the click action, so that a test can play the
    // click later. A newer balloon replaces the action of the older one.
    void showBalloon(const QString &title, const QString &body, std::function<void()> onClick) override {
        shown << title + " | " + body;
        lastClick = std::move(onClick);
    }
    bool available = true;
    QStringList shown;
    std::function<void()> lastClick;
};

platform::DesktopNotification notification(const QString &title, bool silent = false) {
    // For "Alice" the id is "id-Alice", and the body is the same for each notification.
    return {QStringLiteral("id-") + title, title, QStringLiteral("New message"), silent};
}

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // with serverBus or plugin possibly null.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "No D-Bus session bus (run the tests inside dbus-run-session); skipped";
        // The server on a connection of its own, as a separate process would be.
        serverBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notification-server")));
        ASSERT_TRUE(serverBus->isConnected());
        // The object is registered before the service name, so whoever sees the name appear finds
        // an object that answers.
        ASSERT_TRUE(
            serverBus->registerObject(FreedesktopNotifications::kPath, &server, QDBusConnection::ExportAllSlots));
        // Fails when another process already owns the name; the calls would then go to that server
        // and not to the fake one.
        if (!serverBus->registerService(FreedesktopNotifications::kService))
            GTEST_SKIP() << "org.freedesktop.Notifications is taken on this session bus; skipped";
        plugin = std::make_shared<FreedesktopNotifications>(balloon);
        run(plugin->initialize({"Corvantis", "requireCreate"}));
    }
    void TearDown() override {
        // The plugin is let go while the server is still registered.
        plugin.reset();
        // Null when SetUp skipped for want of a session bus.
        if (serverBus) {
            serverBus->unregisterService(FreedesktopNotifications::kService);
            serverBus->unregisterObject(FreedesktopNotifications::kPath);
            // Qt keeps a named connection open until it is disconnected by name; dropping the
            // handle is not enough. Left open, it would be handed out again to the next test that
            // connects under this name.
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-server"));
        }
    }

    // Sends from the server's own connection, so the signal crosses the bus as one from a real
    // notification server would.
    void emitSignal(const char *name, const QVariantList &arguments) {
        auto message =
            QDBusMessage::createSignal(FreedesktopNotifications::kPath, FreedesktopNotifications::kInterface, name);
        message.setArguments(arguments);
        // Returns without waiting for delivery. The plugin sees the signal only once the event
        // loop runs, so tests must wait before they check its effect.
        serverBus->send(message);
    }

    FakeNotificationServer server;
    std::unique_ptr<QDBusConnection> serverBus;
    std::shared_ptr<FakeBalloon> balloon = std::make_shared<FakeBalloon>();
    std::shared_ptr<FreedesktopNotifications> plugin;
};

TEST_F(FreedesktopNotificationsTest, NotifyCarriesTheNotification) {
    run(plugin->show(notification("Alice"), [] {}));
    // An empty function as the click action, and silent set: the opposite of the first call on
    // both counts.
    run(plugin->show(notification("Bo", true), {}));
    ASSERT_EQ(server.calls.size(), 2);
    const auto &first = server.calls[0];
    EXPECT_EQ(first.appName, "Corvantis");
    // Zero asks for a new notification; another value would name one to replace.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, "Alice");
    EXPECT_EQ(first.body, "New message");
    // Actions come in pairs of key and label. "default" is the key that the server sends back in
    // ActionInvoked, "Open" the text a person may see.
    EXPECT_EQ(first.actions, (QStringList{"default", "Open"}));
    EXPECT_FALSE(first.hints.contains("suppress-sound"));
    // Minus one leaves the time on screen to the server.
    EXPECT_EQ(first.timeout, -1);
    // Without a click action none is offered; silent asks for no sound.
    EXPECT_TRUE(server.calls[1].actions.isEmpty());
    EXPECT_EQ(server.calls[1].hints.value("suppress-sound"), QVariant(true));
    // The balloon is only the fallback and stays unused while the service answers.
    EXPECT_TRUE(balloon->shown.isEmpty());
}

TEST_F(FreedesktopNotificationsTest, AClickRunsTheActionOfThatNotificationOnce) {
    QStringList clicked;
    run(plugin->show(notification("Alice"), [&] { clicked << "Alice"; }));
    run(plugin->show(notification("Bo"), [&] { clicked << "Bo"; }));
    // Alice waits under id 101 and Bo under 102.
    ASSERT_EQ(plugin->pendingClickCount(), 2);

    // Another action key on the right id must run nothing; the first "default" runs Bo's action
    // and uses it up, so the second finds none.
    emitSignal("ActionInvoked", {uint(102), QString("other-action")});
    emitSignal("ActionInvoked", {uint(102), QString("default")});
    emitSignal("ActionInvoked", {uint(102), QString("default")});
    ASSERT_TRUE(test::waitUntil([&] { return !clicked.isEmpty(); }));
    // The condition is never true, so this simply runs the event loop for 100 ms. A wrongly
    // accepted second click would arrive in that time; checking at once could miss it.
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(clicked, QStringList{"Bo"});

    // A closed notification can no longer be clicked.
    emitSignal("NotificationClosed", {uint(101), uint(2)});
    // Bo's entry left with its click and Alice's leaves with the close, so the count reaches zero
    // only if both paths forget their entry.
    ASSERT_TRUE(test::waitUntil([&] { return plugin->pendingClickCount() == 0; }));
    emitSignal("ActionInvoked", {uint(101), QString("default")});
    test::waitUntil([] { return false; }, 100);
    EXPECT_EQ(clicked, QStringList{"Bo"});
}

TEST_F(FreedesktopNotificationsTest, WithoutTheServiceTheBalloonShowsIt) {
    serverBus->unregisterService(FreedesktopNotifications::kService);
    // A name that nothing owns or can start, for certain.
    auto missing = std::make_shared<FreedesktopNotifications>(balloon, QDBusConnection::sessionBus(),
                                                              "org.corvantis.test.NoSuchNotifications");
    bool clicked = false;
    // The call succeeds although nothing owns the service name, because the balloon takes over.
    run(missing->show(notification("Alice"), [&] { clicked = true; }));
    EXPECT_EQ(balloon->shown, QStringList{"Alice | New message"});
    ASSERT_TRUE(balloon->lastClick);
    // The caller's action was handed on to the balloon, so a click there has the same effect as
    // one on a notification.
    balloon->lastClick();
    EXPECT_TRUE(clicked);

    // Neither service nor tray: the failure reaches the caller.
    balloon->available = false;
    EXPECT_THROW(run(missing->show(notification("Bo"), {})), std::runtime_error);
}

// Needs no session bus at all.
TEST(FreedesktopNotificationsWithoutBusTest, ADisconnectedBusFallsBackToTheBalloonOrRaises) {
    auto balloon = std::make_shared<FakeBalloon>();
    // Asking for a connection name that was never opened gives a disconnected connection, which
    // makes this work on a machine without a bus.
    FreedesktopNotifications plugin(balloon, QDBusConnection(QStringLiteral("never-connected")));
    test::runTask(plugin.show(notification("Alice"), {}));
    EXPECT_EQ(balloon->shown, QStringList{"Alice | New message"});
    // A null balloon is accepted and means that there is no fallback, so show raises.
    FreedesktopNotifications bare(nullptr, QDBusConnection(QStringLiteral("never-connected")));
    EXPECT_THROW(test::runTask(bare.show(notification("Bo"), {})), std::runtime_error);
}

TEST(TrayIconBalloonTest, ShowsOnlyWhereATrayIconIsShown) {
    // The balloon gets a function that looks up the icon, not the icon itself; here the lookup
    // finds none.
    runner::TrayIconBalloon withoutIcon([]() -> QSystemTrayIcon * { return nullptr; });
    EXPECT_FALSE(withoutIcon.canShowBalloon());
    EXPECT_THROW(withoutIcon.showBalloon("Alice", "New message", {}), std::runtime_error);

    // A hidden icon (and the offscreen test platform has no tray at all).
    QSystemTrayIcon icon;
    runner::TrayIconBalloon hidden([&icon] { return &icon; });
    EXPECT_FALSE(hidden.canShowBalloon());
}

TEST(TrayIconBalloonTest, AClickRunsTheLatestBalloonsActionOnce) {
    QSystemTrayIcon icon;
    runner::TrayIconBalloon balloon([&icon] { return &icon; });
    QStringList clicked;
    // The icon is hidden here, yet showBalloon does not raise as it does when there is no icon.
    balloon.showBalloon("Alice", "New message", [&] { clicked << "Alice"; });
    balloon.showBalloon("Bo", "New message", [&] { clicked << "Bo"; });
    // messageClicked does not say which balloon was clicked, so the latest action stands for it.
    // The signal is emitted directly and its handler runs before the next line, so no waiting is
    // needed; the second one finds the action used up.
    emit icon.messageClicked();
    emit icon.messageClicked();
    EXPECT_EQ(clicked, QStringList{"Bo"});
}

} // namespace
} // namespace cv

#include "freedesktop_notifications_test.moc"
