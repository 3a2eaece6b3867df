/*
 * Runs a DashboardScreen inside a navigator and a snackbar host while the test moves the clock by
 * hand. The fixture's open() pushes the screen and steps past the transition; a test then clicks
 * or advances time and reads the widgets, the route names or the log. Sign-out and some navigation
 * go through ports that write to that log, so their order can be compared. State changed in the
 * controller reaches the widgets only after its notifications are flushed, which the tests do by
 * hand.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "domain/models/identity_ui.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/snackbar_host.h"
#include "ui/runtime/styled_text.h"
#include "util/async.h"

namespace cv::dashboard {
namespace {

// The expiry counts from the clock's present time, so the milliseconds that open() spends on the
// transition come off it too. Without a value expiresAt stays unset; the duration text alone sets
// no end.
Identity sample(const QString &duration, std::optional<qint64> expiresInMs) {
    Identity identity;
    identity.id = QStringLiteral("id-1");
    identity.nickname = QStringLiteral("Ada");
    identity.gender = QStringLiteral("W");
    identity.zemis = {ZemiType::talk, ZemiType::gaming};
    identity.duration = duration;
    identity.ghostMode = true;
    if (expiresInMs) identity.expiresAt = DateTime::fromMs(Clock::instance().nowMs() + *expiresInMs, true);
    return identity;
}

QWidget *labelled(const QString &name) {
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}

// These tasks finish without suspending, so the code that awaits them goes on within the same call
// and a test can check the outcome without moving the clock. They are functions with parameters
// because a coroutine keeps its parameters in its frame, while the captures of a coroutine lambda
// die with the lambda.
QCoro::Task<bool> answer(bool confirmed) { co_return confirmed; }
QCoro::Task<void> recordSignOut(QStringList *log) {
    log->append(QStringLiteral("signOut"));
    co_return;
}
QCoro::Task<std::optional<Identity>> returnEdited(std::optional<Identity> edited) { co_return edited; }

// The window as the application has it: a navigator and a snackbar host.
class DashboardScreenTest : public ::testing::Test {
protected:
    // Declared first, so the fake clock is in place before the window and its children are built
    // and goes away only after them.
    cv::test::FakeTime time;
    QWidget window;
    ui::Navigator *navigator = new ui::Navigator(&window);
    ui::SnackbarHost *snackbars = new ui::SnackbarHost(&window);
    QStringList log;

    // The tour state is static and outlives a test, so it is ended before and after each one. The
    // navigator and the snackbar host sit in no layout and get their size by hand.
    void SetUp() override {
        tutorial::Tutorial::end();
        window.resize(1280, 720);
        navigator->setGeometry(window.rect());
        snackbars->setGeometry(window.rect());
        // Any named route becomes an empty page, so tests can follow route names without building
        // the real screens.
        navigator->setRouteFactory([](const ui::RouteSettings &s) { return labelled(s.name); });
        window.show();
    }
    void TearDown() override { tutorial::Tutorial::end(); }

    // Records the requests without opening a page. A route seen in the navigator therefore did not
    // come through these two navigation ports.
    DashboardScreenPorts ports() {
        DashboardScreenPorts p;
        p.controller.signOut = [this] { return recordSignOut(&log); };
        p.controller.replaceStackWith = [this](const QString &route) {
            log.append(QStringLiteral("replace ") + route);
        };
        p.controller.navigateTo = [this](const QString &route) { log.append(QStringLiteral("push ") + route); };
        return p;
    }

    // Given ports replace the default ones as a whole, so a test that changes one port starts from
    // ports(). The transition is over on return: a test that measures time must count those
    // kTransitionMs + 20 ms as spent.
    DashboardScreen *open(const Identity &identity, std::optional<QString> notice = std::nullopt,
                          std::optional<DashboardScreenPorts> given = std::nullopt) {
        auto *screen = new DashboardScreen(identity, std::move(notice), given ? *given : ports());
        startDetached(navigator->push(screen, {QStringLiteral("/dashboard"), {}}), QStringLiteral("test"));
        time.advance(ui::Navigator::kTransitionMs + 20);
        return screen;
    }

    // Counts the warning on show plus everything queued, whatever its name. A second warning
    // waiting behind the first would give 2, so a result of 1 also proves that no repeat is
    // queued.
    int warningsShown() const {
        int shown = snackbars->current() && snackbars->current()->objectName() == "dashboardExpiryWarning" ? 1 : 0;
        return shown + snackbars->queued();
    }
};

TEST_F(DashboardScreenTest, ThePermanentIdentityReadsUnlimitedAndShowsItself) {
    DashboardScreen *screen = open(sample(QStringLiteral("LIFETIME"), std::nullopt));
    EXPECT_EQ(screen->topBar()->countdown()->text(), QStringLiteral("UNLIMITED"));
    EXPECT_EQ(screen->identityModule()->nickname()->text(), QStringLiteral("ADA"));
    EXPECT_TRUE(screen->identityModule()->showsPersonIcon());
    EXPECT_TRUE(screen->ghostBadge()->isActive());
    EXPECT_FALSE(screen->locationBadge()->isActive());
    EXPECT_EQ(screen->locationBadge()->pulse(), 0.0);
    EXPECT_TRUE(screen->toastMessage().isEmpty());
    // Every anchor the tour points at is placed, with no tour running.
    for (const char *id : {"identity", "safe", "roulette", "chats", "purge"})
        EXPECT_NE(screen->tutorialScope()->anchor(QString::fromLatin1(id)), nullptr) << id;
    EXPECT_FALSE(screen->tutorialScope()->active());
}

TEST_F(DashboardScreenTest, TheCountdownWarnsOnceAndTheExpiryReplacesTheTopPage) {
    // The added transition time is used up by open(), which leaves 301'500 ms: 5 min 1.5 s, shown
    // as 00:05:01 with the fraction dropped. After 2000 ms more, 299'500 ms remain, so the step
    // crosses the five minute mark.
    DashboardScreen *screen = open(sample(QStringLiteral("ONE_NIGHT"), 301'500 + ui::Navigator::kTransitionMs + 20));
    EXPECT_EQ(screen->topBar()->countdown()->text(), QStringLiteral("00:05:01"));
    time.advance(2000);
    EXPECT_EQ(screen->topBar()->countdown()->text(), QStringLiteral("00:04:59"));
    // The manual clock turns no event loop: deliver the controller's
    // notification, then let the warning the screen scheduled come up.
    screen->controller()->flushNotifications();
    time.advance(0);
    EXPECT_EQ(warningsShown(), 1);
    // The roulette lies over the dashboard when the identity ends.
    startDetached(navigator->pushNamed(QStringLiteral("/roulette")), QStringLiteral("test"));
    time.advance(ui::Navigator::kTransitionMs + 20);
    // At most 299'500 ms were left before the roulette was pushed, so this step runs past the
    // expiry. It must replace the roulette alone and leave the dashboard below it.
    time.advance(300'000);
    screen->controller()->flushNotifications();
    time.advance(0);
    EXPECT_EQ(navigator->routeNames(), (QStringList{"/dashboard", "/identity-expired"}));
    EXPECT_EQ(warningsShown(), 0) << "the notice left after its 12 s and came no second time";
}

// The given text only asks for a notice; what appears is the fixed kArrivalNotice.
TEST_F(DashboardScreenTest, AnArrivalNoticeShowsOnceForItsTime) {
    DashboardScreen *screen = open(sample(QStringLiteral("LIFETIME"), std::nullopt), QStringLiteral("anything"));
    EXPECT_EQ(screen->toastMessage(), QString::fromLatin1(DashboardScreen::kArrivalNotice));
    // With the kTransitionMs + 20 ms from open(), this brings the notice to 80 ms before
    // kNoticeMs, still visible. The next 200 ms take it 120 ms past.
    time.advance(DashboardScreen::kNoticeMs - ui::Navigator::kTransitionMs - 100);
    EXPECT_FALSE(screen->toastMessage().isEmpty());
    time.advance(200);
    EXPECT_TRUE(screen->toastMessage().isEmpty());
}

// The two actions leave by different ways: the safe chip calls the navigateTo port and lands in
// the log, while the chats action pushes onto the navigator itself.
TEST_F(DashboardScreenTest, TheActionsGoWhereTheySay) {
    DashboardScreen *screen = open(sample(QStringLiteral("LIFETIME"), std::nullopt));
    QTest::mouseClick(screen->topBar()->safeChip(), Qt::LeftButton);
    EXPECT_EQ(log, QStringList{QStringLiteral("push /safespace")});
    auto *chats = screen->findChild<TapArea *>(QStringLiteral("dashboardChatsAction"));
    QTest::mouseClick(chats, Qt::LeftButton);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/roulette-chats"));
}

TEST_F(DashboardScreenTest, LogoutHappensOnlyWhenConfirmed) {
    for (bool confirmed : {false, true}) {
        log.clear();
        DashboardScreenPorts p = ports();
        p.confirmExit = [confirmed](QWidget *) { return answer(confirmed); };
        DashboardScreen *screen = open(sample(QStringLiteral("LIFETIME"), std::nullopt), std::nullopt, p);
        // The confirmation is answered at once, so the whole logout has run when this returns.
        // Signing out must come before the stack is replaced, and a refusal must do neither.
        screen->requestLogout();
        EXPECT_EQ(log, confirmed ? (QStringList{QStringLiteral("signOut"), QStringLiteral("replace /login")})
                                 : QStringList{})
            << confirmed;
    }
}

TEST_F(DashboardScreenTest, AnEditedIdentityShowsAtOnceAndNoResultChangesNothing) {
    Identity edited = sample(QStringLiteral("LIFETIME"), std::nullopt);
    edited.nickname = QStringLiteral("Bea");
    edited.customColor = QStringLiteral("#22c55e");
    // An empty result stands for an edit that returned nothing: name and colour must stay as they
    // were. The second pass opens a new screen over the first.
    for (const std::optional<Identity> &result : {std::optional<Identity>(), std::optional<Identity>(edited)}) {
        DashboardScreenPorts p = ports();
        p.openEdit = [result](QWidget *, Identity) { return returnEdited(result); };
        DashboardScreen *screen = open(sample(QStringLiteral("LIFETIME"), std::nullopt), std::nullopt, p);
        QTest::mouseClick(screen->identityModule()->editButton(), Qt::LeftButton);
        screen->controller()->flushNotifications();
        EXPECT_EQ(screen->identityModule()->nickname()->text(), result ? QStringLiteral("BEA") : QStringLiteral("ADA"));
        EXPECT_EQ(screen->accentColor(),
                  result ? QColor(0x22, 0xc5, 0x5e) : IdentityUI::uniqueColor(sample(QStringLiteral("LIFETIME"), {})));
    }
}

// The first dashboard is still in the navigator and the tour still on when the second opens, yet
// only the first may show it.
TEST_F(DashboardScreenTest, TheTourShowsOnTheFirstDashboardOfATourOnly) {
    tutorial::Tutorial::setTourActive(true);
    DashboardScreen *first = open(sample(QStringLiteral("LIFETIME"), std::nullopt));
    EXPECT_TRUE(first->tutorialScope()->active());
    DashboardScreen *second = open(sample(QStringLiteral("LIFETIME"), std::nullopt));
    EXPECT_FALSE(second->tutorialScope()->active());
}

} // namespace
} // namespace cv::dashboard
