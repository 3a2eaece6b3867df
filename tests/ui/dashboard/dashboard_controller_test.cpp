/*
 * Runs the dashboard controller against a manual clock and checks its countdown, its single
 * warning, the token read and the logout. Identities are built with an expiry relative to that
 * clock, and advancing it fires the controller's one-second ticks. Effects are seen in two ways:
 * through a listener that counts coalesced notifications, and through callbacks that write to a
 * log whose order matters.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/dashboard/dashboard_controller.h"
#include "util/async.h"

namespace cv::dashboard {
namespace {

// The expiry is counted from the current Clock time, so a FakeTime has to be in place before the
// call. Without a value expiresAt stays unset.
Identity identityWith(const QString &duration, std::optional<qint64> expiresInMs) {
    Identity identity;
    identity.id = QStringLiteral("id-1");
    identity.nickname = QStringLiteral("Ada");
    identity.duration = duration;
    if (expiresInMs) identity.expiresAt = DateTime::fromMs(Clock::instance().nowMs() + *expiresInMs, true);
    return identity;
}

Identity temporary(std::optional<qint64> expiresInMs) { return identityWith(QStringLiteral("ONE_NIGHT"), expiresInMs); }

// Counts notifications and the warnings a screen would show (it clears the
// flag). Notifications are coalesced per event-loop turn, which the manual
// clock does not run: reading a count delivers a pending one first.
class Counts {
public:
    explicit Counts(DashboardController &controller) : _controller(controller) {
        // The listener keeps a pointer to this object, so it must stay where it was built.
        // Clearing the flag at once makes each raised warning count a single time.
        _controller.addListener([this] {
            ++_changes;
            if (_controller.warningPending()) {
                ++_warnings;
                _controller.clearWarningPending();
            }
        });
    }
    int changes() {
        _controller.flushNotifications();
        return _changes;
    }
    int warnings() {
        _controller.flushNotifications();
        return _warnings;
    }

private:
    DashboardController &_controller;
    int _changes = 0;
    int _warnings = 0;
};

TEST(DashboardCountdown, TextsOfTheStaticAndCountingStates) {
    test::FakeTime time;
    struct Case {
        const char *name;
        Identity identity;
        QString text;
        bool counting;
    };
    // The time left is cut down to whole seconds: 301.5 s gives 301 s, or 00:05:01. Hours run on
    // past 24, and a time already past shows as zero. Both that and 0.6 s still count as counting,
    // because expiry is only decided at a tick. LIFETIME ignores the expiry it is given.
    const std::vector<Case> cases = {
        {"permanent", identityWith(QStringLiteral("LIFETIME"), 3'600'000), QStringLiteral("UNLIMITED"), false},
        {"temporary without expiry", temporary(std::nullopt), QStringLiteral("00:00:00"), false},
        {"another duration", identityWith(QStringLiteral("WEEKEND"), 3'600'000), QStringLiteral("00:00:00"), false},
        {"301.5 s", temporary(301'500), QStringLiteral("00:05:01"), true},
        {"just under 12 h", temporary(((11 * 60 + 59) * 60 + 59) * 1000LL + 400), QStringLiteral("11:59:59"), true},
        {"100 h", temporary(100 * 3'600'000LL), QStringLiteral("100:00:00"), true},
        {"0.6 s", temporary(600), QStringLiteral("00:00:00"), true},
        {"already past", temporary(-5000), QStringLiteral("00:00:00"), true},
    };
    for (const auto &c : cases) {
        const auto controller = chat::makeController<DashboardController>(c.identity, DashboardPorts{});
        EXPECT_EQ(controller->formattedDuration(), c.text) << c.name;
        EXPECT_EQ(controller->isCounting(), c.counting) << c.name;
    }
}

TEST(DashboardCountdown, WarnsOnceAtTheFirstTickWithFiveMinutesLeft) {
    test::FakeTime time;
    const auto controller = chat::makeController<DashboardController>(temporary(301'500), DashboardPorts{});
    Counts counts(*controller);
    time.advance(999);
    EXPECT_EQ(counts.warnings(), 0);
    // The first tick, at 1000 ms, leaves 300.5 s, which is 300 whole seconds and so the
    // five-minute mark. One millisecond earlier nothing may have happened.
    time.advance(1);
    EXPECT_EQ(counts.warnings(), 1);
    EXPECT_EQ(controller->formattedDuration(), QStringLiteral("00:05:00"));
    time.advance(60'000);
    EXPECT_EQ(counts.warnings(), 1);
    EXPECT_FALSE(controller->expired());
}

TEST(DashboardCountdown, FlagsTheExpiryOnceAndStopsTicking) {
    test::FakeTime time;
    const auto controller = chat::makeController<DashboardController>(temporary(302'000), DashboardPorts{});
    Counts counts(*controller);
    QSignalSpy remaining(controller.get(), &DashboardController::remainingChanged);
    // A turn of the event loop after each second, as in the running program.
    for (int second = 0; second < 302; ++second) {
        time.advance(1000);
        // Reading the count delivers the pending notification. Without this the warning and the
        // expiry could merge into one, and the total below would not be 2.
        counts.changes();
    }
    EXPECT_TRUE(controller->expired());
    EXPECT_FALSE(controller->isCounting());
    EXPECT_EQ(counts.warnings(), 1);
    // Only the warning and the expiry notify; the seconds go to the countdown alone.
    EXPECT_EQ(counts.changes(), 2);
    // The signal carries the seconds, so it has to fire about once per tick while the listeners
    // hear only two changes.
    EXPECT_GE(remaining.count(), 300);
    time.advance(10'000);
    EXPECT_EQ(counts.changes(), 2);
}

TEST(DashboardCountdown, ExpiresAtTheFirstTickWhenOpenedLate) {
    struct Case {
        const char *name;
        qint64 leftMs;
    };
    for (const Case &c : {Case{"past", -5000}, Case{"0.6 s left", 600}}) {
        // A new clock for each case, set up before the identity whose expiry depends on it.
        test::FakeTime time;
        const auto controller = chat::makeController<DashboardController>(temporary(c.leftMs), DashboardPorts{});
        Counts counts(*controller);
        EXPECT_FALSE(controller->expired()) << c.name;
        time.advance(1000);
        EXPECT_TRUE(controller->expired()) << c.name;
        // When the first tick already finds the time used up, the expiry takes the place of the
        // warning.
        EXPECT_EQ(counts.warnings(), 0) << c.name;
    }
}

TEST(DashboardCountdown, AnEditedIdentityIsFollowedFromTheNextTickWithoutASecondWarning) {
    test::FakeTime time;
    const auto controller = chat::makeController<DashboardController>(temporary(200'000), DashboardPorts{});
    Counts counts(*controller);
    // 199 s are left at this tick, already under five minutes, so the warning comes straight away.
    time.advance(1000);
    EXPECT_EQ(counts.warnings(), 1);
    Identity later = temporary(7'200'000);
    later.nickname = QStringLiteral("Bea");
    controller->updateIdentity(later);
    EXPECT_EQ(controller->identity().nickname, QStringLiteral("Bea"));
    // Two hours were counted from the moment of the edit, so one tick later 7199 s remain:
    // 01:59:59.
    time.advance(1000);
    EXPECT_EQ(controller->formattedDuration(), QStringLiteral("01:59:59"));
    // Back under five minutes after a spell well above it. The warning has been given once for
    // this controller and must not come again.
    later.expiresAt = DateTime::fromMs(Clock::instance().nowMs() + 100'000, true);
    controller->updateIdentity(later);
    time.advance(1000);
    EXPECT_EQ(counts.warnings(), 1);
}

QCoro::Task<std::optional<QString>> tokenAfter(qint64 ms) {
    co_await delay(ms);
    co_return QStringLiteral("token");
}

TEST(DashboardToken, TheTokenReadNotifiesOnceAndNotAfterDispose) {
    test::FakeTime time;
    DashboardPorts ports;
    ports.accessToken = [] { return tokenAfter(50); };
    {
        const auto controller =
            chat::makeController<DashboardController>(identityWith(QStringLiteral("LIFETIME"), std::nullopt), ports);
        Counts counts(*controller);
        time.advance(50);
        EXPECT_TRUE(controller->tokenLoaded());
        EXPECT_EQ(counts.changes(), 1);
    }
    const auto controller =
        chat::makeController<DashboardController>(identityWith(QStringLiteral("LIFETIME"), std::nullopt), ports);
    Counts counts(*controller);
    // The token read is still under way at this point. It ends 50 ms later and must not notify a
    // disposed controller.
    controller->dispose();
    time.advance(50);
    EXPECT_EQ(counts.changes(), 0);
}

// The shared pointer is copied into the coroutine frame, which keeps the log alive over the delay.
// The 10 ms leave a gap in which a redirect made too early would show up in the log.
QCoro::Task<void> recordSignOut(std::shared_ptr<QStringList> log) {
    co_await delay(10);
    log->append(QStringLiteral("signed out"));
}

TEST(DashboardLogout, SignsOutThroughTheOneTeardownThenShowsTheLogin) {
    test::FakeTime time;
    auto log = std::make_shared<QStringList>();
    DashboardPorts ports;
    ports.signOut = [log] { return recordSignOut(log); };
    ports.replaceStackWith = [log](const QString &route) { log->append(QStringLiteral("replace ") + route); };
    ports.navigateTo = [log](const QString &route) { log->append(QStringLiteral("push ") + route); };
    const auto controller =
        chat::makeController<DashboardController>(identityWith(QStringLiteral("LIFETIME"), std::nullopt), ports);
    controller->navigateToSafespace();
    auto task = controller->handleLogout();
    // Opening the safespace is logged at once, but the logout has written nothing yet: the login
    // may only replace the stack after signing out has ended.
    EXPECT_EQ(*log, QStringList{QStringLiteral("push /safespace")});
    time.advance(10);
    // Sees the logout task through to its end, so the redirect is in the log before the order is
    // compared.
    cv::test::runTask(std::move(task));
    EXPECT_EQ(*log, (QStringList{QStringLiteral("push /safespace"), QStringLiteral("signed out"),
                                 QStringLiteral("replace /login")}));
}

} // namespace
} // namespace cv::dashboard
