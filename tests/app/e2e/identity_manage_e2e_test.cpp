// Living with an identity end to end, on the manual clock shared with the
// local backend: the dashboard opens the edit page and shows what the server
// saved; a temporary identity that runs out (at the countdown or at the
// start) dissolves into the onboarding and is gone on the server; a held
// press purges it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "app/routes/identity_dashboard_routes.h"
#include "app/routes/identity_end_routes.h"
#include "app/routes/shell_routes.h"
#include "data/services/identity/identity_service.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "support/e2e/app_instance.h"
#include "ui/auth/splash_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/edit_identity_screen.h"
#include "ui/identity/identity_expired_screen.h"
#include "ui/identity/identity_page_elements.h"
#include "ui/identity/identity_purge_screen.h"
#include "util/async.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// Runs the app's real page builders against the local backend, with one signed-in account that
// owns a temporary identity. SetUp registers the routes, adds the account and keeps the identity
// as the server returned it, so each test can work from its expiry. Time moves only when a test
// sets the clock or calls play(), while waitFor covers work whose length in frames is not known,
// such as requests. Outcomes are checked on both sides: the navigator's pages and the records in
// the server's state.
class IdentityLifeAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        AppE2eTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would run on a half-built app.
        if (HasFatalFailure()) return;
        registerShellRoutes(injector());
        registerIdentityAndDashboardRoutes(injector());
        registerIdentityEndRoutes(injector());
        app->navigator.setRouteFactory(&AppRouter::generateRoute);
        app->navigator.resize(1280, 720);
        app->navigator.show();
        account = app->addAccount(QStringLiteral("ada@example.test"));
        expectKeysSettled(account);
        Identity tonight = e2e::identityNamed(QStringLiteral("Ada Night"));
        tonight.duration = QStringLiteral("ONE_NIGHT");
        const auto created = finish(app->get<IdentityService>()->createIdentity(tonight, {}));
        // The expiry tests dereference expiresAt, so an identity without one has to stop the test
        // here.
        ASSERT_TRUE(created && created->expiresAt);
        identity = *created;
    }
    void TearDown() override {
        // The page builders sit behind static functions of AppRouter and would otherwise outlast
        // this test's app.
        AppRouter::clearPageBuilders();
        AppE2eTest::TearDown();
    }

    // Moves the shared clock in frames, letting each frame's work run.
    void play(qint64 ms) {
        // Time moves in whole frames and rounds up: play(400) is 25 frames, while play(100) would
        // be 7 frames, or 112 ms.
        for (qint64 t = 0; t < ms; t += 16) {
            clock->advance(16);
            QCoreApplication::processEvents();
        }
    }
    // At the start the splash can host another screen without a route change, so currentPage()
    // alone would still give the splash.
    QWidget *shown() const {
        QWidget *page = app->navigator.currentPage();
        if (auto *splash = qobject_cast<ui::SplashScreen *>(page)) return splash->shown();
        return page;
    }
    dashboard::DashboardScreen *openDashboard() {
        startDetached(app->navigator.pushNamedAndRemoveUntil(routes::kDashboard, QVariant::fromValue(identity)),
                      QStringLiteral("dashboard"));
        play(400);
        // Null when another page is on top; callers assert the result before using it.
        return qobject_cast<dashboard::DashboardScreen *>(app->navigator.currentPage());
    }
    // Matches by account rather than nickname, so a renamed identity still counts as present.
    bool identityOnServer() const {
        for (const auto &record : server->state().identities)
            if (record.accountUuid == account) return true;
        return false;
    }
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    QString account;
    // The state at creation; later edits do not update this copy.
    Identity identity;
};

TEST_F(IdentityLifeAgainstLocalBackend, AnEditSavedOnTheServerShowsOnTheDashboardAndLeavingSavesNothing) {
    dashboard::DashboardScreen *dashboard = openDashboard();
    ASSERT_TRUE(dashboard);

    // Back without saving: the dashboard keeps its identity.
    click(dashboard->findChild<QWidget *>(QStringLiteral("dashboardEditButton")));
    play(400);
    auto *edit = qobject_cast<identity::EditIdentityScreen *>(app->navigator.currentPage());
    ASSERT_TRUE(edit);
    edit->avatarField()->nicknameField()->setText(QStringLiteral("Not Kept"));
    click(edit->findChild<QWidget *>(QStringLiteral("identityBackButton")));
    play(400);
    // Compares pointers: the same dashboard page must come back, not a rebuilt one.
    EXPECT_EQ(app->navigator.currentPage(), dashboard);
    EXPECT_EQ(dashboard->controller()->identity().nickname, "Ada Night");

    click(dashboard->findChild<QWidget *>(QStringLiteral("dashboardEditButton")));
    play(400);
    // The second visit is a new page, so the earlier pointer must not be reused.
    edit = qobject_cast<identity::EditIdentityScreen *>(app->navigator.currentPage());
    ASSERT_TRUE(edit);
    edit->avatarField()->nicknameField()->setText(QStringLiteral("Ada Dawn"));
    // Adds gaming to the talk the identity already has, hence the two values expected in that
    // order below.
    edit->controller()->toggleZemi(ZemiType::gaming);
    edit->controller()->setCustomColor(QStringLiteral("#22c55e"));
    QCoreApplication::processEvents();
    click(edit->submitButton());
    ASSERT_TRUE(waitFor([&] { return dashboard->controller()->identity().nickname == QLatin1String("Ada Dawn"); }))
        << edit->toastMessage().toStdString();
    play(400);
    EXPECT_EQ(app->navigator.currentPage(), dashboard);
    EXPECT_EQ(dashboard->controller()->identity().zemis, QList<ZemiType>({ZemiType::talk, ZemiType::gaming}));
    EXPECT_EQ(dashboard->accentColor(), QColor(0x22, 0xc5, 0x5e)) << "the new colour at once";
    QStringList onServer;
    for (const auto &record : server->state().identities)
        if (record.accountUuid == account) onServer << record.nickname;
    // The list holds every record of the account, so a save that added a second identity would
    // fail here too.
    EXPECT_EQ(onServer, QStringList{"Ada Dawn"});
}

TEST_F(IdentityLifeAgainstLocalBackend, TheCountdownRunningOutDissolvesIntoTheOnboardingAndDeletesTheIdentity) {
    ASSERT_TRUE(openDashboard());
    // Jumps to 200 ms past the expiry instead of playing every frame up to it; the play after it
    // gives the countdown time to react.
    clock->setNowMs(identity.expiresAt->ms() + 200);
    play(1200);
    ASSERT_TRUE(qobject_cast<identity::IdentityExpiredScreen *>(app->navigator.currentPage()));
    EXPECT_EQ(app->routes(), QStringList{QString(routes::kIdentityExpired)});
    ASSERT_TRUE(waitFor([&] { return !identityOnServer(); })) << "deleted in the background";
    // The onboarding follows only once the dissolve has run its full length; the extra 200 ms is
    // margin.
    play(identity::IdentityExpiredScreen::kDissolveMs + 200);
    EXPECT_EQ(app->routes(), QStringList{QString(routes::kOnboarding)});
    EXPECT_FALSE(app->get<IdentityService>()->cachedIdentity().has_value());
}

TEST_F(IdentityLifeAgainstLocalBackend, AnIdentityFoundExpiredAtTheStartDissolvesIntoTheOnboarding) {
    // The identity expires before any dashboard is open, so the start itself has to notice it, not
    // a countdown.
    clock->setNowMs(identity.expiresAt->ms() + 1000);
    startDetached(app->navigator.pushNamedAndRemoveUntil(routes::kRoot), QStringLiteral("start"));
    ASSERT_TRUE(waitFor([&] { return qobject_cast<identity::IdentityExpiredScreen *>(shown()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !identityOnServer(); }));
    play(identity::IdentityExpiredScreen::kDissolveMs + 200);
    EXPECT_EQ(app->routes(), QStringList{QString(routes::kOnboarding)});
}

TEST_F(IdentityLifeAgainstLocalBackend, AHeldPressPurgesTheIdentityAndLeadsToTheOnboarding) {
    dashboard::DashboardScreen *dashboard = openDashboard();
    ASSERT_TRUE(dashboard);
    click(dashboard->findChild<QWidget *>(QStringLiteral("dashboardPurgeButton")));
    play(400);
    auto *purge = qobject_cast<identity::IdentityPurgeScreen *>(app->navigator.currentPage());
    ASSERT_TRUE(purge);
    EXPECT_EQ(purge->accentColor(), dashboard->accentColor());

    // Released early: nothing happens.
    QWidget *hold = purge->holdButton();
    const QPoint at = purge->holdButton()->pressArea().center();
    QTest::mousePress(hold, Qt::LeftButton, {}, at);
    // Goes 800 ms beyond the long press, so the hold has begun; this counts as an early release
    // only while kHoldMs is longer than that.
    play(identity::IdentityPurgeHoldButton::kLongPressMs + 800);
    QTest::mouseRelease(hold, Qt::LeftButton, {}, at);
    // Waits as long as a completed hold and its pause would take, so a purge that carried on after
    // the release would show up in the next check.
    play(identity::IdentityPurgeScreen::kHoldMs + identity::IdentityPurgeScreen::kPauseMs);
    EXPECT_TRUE(identityOnServer());

    QTest::mousePress(hold, Qt::LeftButton, {}, at);
    // The second press has to last the whole way from zero: long press, full hold, then the pause,
    // with 150 ms of margin in all.
    play(identity::IdentityPurgeHoldButton::kLongPressMs + identity::IdentityPurgeScreen::kHoldMs + 100 +
         identity::IdentityPurgeScreen::kPauseMs + 50);
    ASSERT_TRUE(waitFor([&] { return !identityOnServer(); }));
    play(identity::IdentityPurgeScreen::kTransitionMs + 300);
    EXPECT_EQ(app->routes(), QStringList{QString(routes::kOnboarding)});
}

} // namespace
} // namespace cv
