#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include "app/foreground_actions.h"
#include "app/routes/identity_dashboard_routes.h"
#include "app/routes/shell_routes.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/preferences_store.h"
#include "routing/app_router.h"
#include "support/e2e/app_instance.h"
#include "support/fake_platform_plugins.h"
#include "support/task_runner.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/splash_screen.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/identity_removed_screen.h"
#include "ui/identity/identity_screen.h"
#include "ui/kit/segment_selectors.h"
#include "ui/moderation/banned_screen.h"
#include "ui/onboarding/onboarding_screen.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// The application's own page builders on a real navigator, against the local
// backend on the system clock (the screens animate as they do for a person).
// A restart builds a new instance over the preferences file and the secure
// store of the earlier one.
class RoadAgainstLocalBackend : public e2e::LocalBackendTest {
protected:
    RoadAgainstLocalBackend() : LocalBackendTest(Time::system) {}

    void SetUp() override {
        LocalBackendTest::SetUp();
        files().mkpath(QStringLiteral("support"));
    }

    void TearDown() override {
        stop();
        LocalBackendTest::TearDown();
    }

    // A start of the program: services, routes, the window showing "/".
    void start() {
        auto preferences = finish(PreferencesStore::open(files().filePath(QStringLiteral("preferences.json"))));
        app = std::make_unique<e2e::AppInstance>(*server, files().filePath(QStringLiteral("support")), preferences,
                                                 secure);
        registerShellRoutes(injector());
        registerIdentityAndDashboardRoutes(injector());
        app->navigator.setRouteFactory(&AppRouter::generateRoute);
        app->navigator.resize(1280, 720);
        app->navigator.show();
        startDetached(app->navigator.pushNamed(QStringLiteral("/")), QStringLiteral("start route"));
    }

    void stop() {
        app.reset();
        AppRouter::clearPageBuilders();
    }

    // The screen shown: the top page, or what the splash shows in its place.
    QWidget *shown() const {
        QWidget *page = app->navigator.currentPage();
        if (auto *splash = qobject_cast<ui::SplashScreen *>(page)) return splash->shown();
        return page;
    }
    template <typename T> T *waitForScreen() {
        T *screen = nullptr;
        waitFor([&] {
            screen = qobject_cast<T *>(shown());
            return screen && !app->navigator.isTransitioning();
        });
        return screen;
    }
    QString activeAccount() const { return injector().get<AccountManager>()->activeAccountId().value_or(QString()); }
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::unique_ptr<e2e::AppInstance> app;
};

TEST_F(RoadAgainstLocalBackend, ANewUserSignsInCreatesAnIdentityAndARestartStartsOnTheDashboard) {
    start();
    auto *login = waitForScreen<ui::LoginScreen>();
    ASSERT_TRUE(login) << "no stored token: the login in place of the splash";
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/"});

    // The browser (the fake launcher) follows the Google stand-in, which consents at once.
    click(login->googleButton());
    auto *onboarding = waitForScreen<ui::OnboardingScreen>();
    ASSERT_TRUE(onboarding);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/onboarding"}) << "the login replaced the route it stood in";
    EXPECT_EQ(app->browser->launched.size(), 1);
    EXPECT_TRUE(app->browser->page.contains("You're in."));
    EXPECT_FALSE(onboarding->token().isEmpty());
    const QString account = activeAccount();
    EXPECT_FALSE(account.isEmpty());
    EXPECT_TRUE(waitFor([&] { return app->get<WebSocketService>()->isConnected(); }))
        << "the login opened the live connection";

    // The runner's file selector and location plugins, played by fakes.
    auto geolocation = std::make_shared<test::FakeGeolocation>();
    auto files = std::make_shared<test::FakeFileSelector>();
    app->registry.registerPlugin(geolocation);
    app->registry.registerPlugin(files);

    // "CREATE IDENTITY" opens the identity form over the onboarding.
    click(onboarding->startButton());
    auto *form = waitForScreen<identity::IdentityScreen>();
    ASSERT_TRUE(form);
    EXPECT_EQ(app->navigator.routeNames(), QStringList({"/onboarding", "/identity"}));
    auto *nickname = form->findChild<QLineEdit *>("identityNicknameField");
    auto *gender = form->findChild<ui::GenderSelector *>("identityGenderSelector");
    auto *zemis = form->findChild<ui::ZemiSelector *>("identityZemiSelector");
    auto *agePlus = form->findChild<QWidget *>("identityAgePlus");
    auto *submit = form->findChild<QWidget *>("identitySubmitButton");
    ASSERT_TRUE(nickname && gender && zemis && agePlus && submit);
    nickname->setFocus();
    QTest::keyClicks(nickname, "Road Tester");
    QTest::mouseClick(gender, Qt::LeftButton, {}, gender->segmentRect(1).center());
    QTest::mouseClick(zemis, Qt::LeftButton, {}, zemis->segmentRect(0).center());
    click(agePlus);
    ASSERT_TRUE(form->controller()->isFormValid());
    // The photo picker and the position come from the plugins.
    test::runTask(form->controller()->pickImages());
    EXPECT_EQ(files->requests, QList<bool>{true}) << "several images at once; cancelled";
    EXPECT_EQ(test::runTask(form->controller()->setShareLocation(true)), identity::LocationShareOutcome::enabled);
    // The turn of the event loop between a person's taps: the form's changes reach the page.
    QCoreApplication::processEvents();
    click(submit);

    auto *dashboard = waitForScreen<dashboard::DashboardScreen>();
    ASSERT_TRUE(dashboard) << form->toastMessage().toStdString();
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/dashboard"});
    EXPECT_EQ(dashboard->controller()->identity().nickname, "Road Tester");
    QStringList onServer;
    for (const auto &record : server->state().identities)
        if (record.accountUuid == account) onServer << record.nickname;
    EXPECT_EQ(onServer, QStringList{"Road Tester"}) << "the identity lives on the server";
    for (const auto &record : server->state().identities) {
        if (record.accountUuid != account) continue;
        EXPECT_TRUE(record.shareLocation);
        EXPECT_EQ(record.latitude, 52.52) << "the position the geolocation plugin gave";
    }

    // A restart of the same instance reads the stored token and goes straight
    // to the dashboard, shown in place of the splash.
    stop();
    start();
    dashboard = waitForScreen<dashboard::DashboardScreen>();
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/"});
    EXPECT_EQ(dashboard->controller()->identity().nickname, "Road Tester");
    EXPECT_EQ(activeAccount(), account);
    EXPECT_EQ(app->browser->launched.size(), 0) << "no second sign-in";
}

TEST_F(RoadAgainstLocalBackend, ABanAnnouncedByTheServerShowsTheBannedScreenUntilItIsLiftedOrTheUserSignsOut) {
    start();
    auto *login = waitForScreen<ui::LoginScreen>();
    ASSERT_TRUE(login);
    click(login->googleButton());
    ASSERT_TRUE(waitForScreen<ui::OnboardingScreen>());
    const QString account = activeAccount();
    ASSERT_TRUE(waitFor([&] { return server->broker().isOnline(account); }));

    // The live connection's notice replaces the whole stack.
    ASSERT_TRUE(server->banAccount(account));
    auto *banned = waitForScreen<ui::BannedScreen>();
    ASSERT_TRUE(banned);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/banned"});

    // TRY AGAIN runs the start decision, whose identity request meets the
    // server's banned marker: a fresh banned page.
    click(banned->tryAgainButton());
    EXPECT_TRUE(waitFor([&] {
        auto *again = qobject_cast<ui::BannedScreen *>(shown());
        return again && again != banned && !app->navigator.isTransitioning();
    }));
    banned = qobject_cast<ui::BannedScreen *>(shown());
    ASSERT_TRUE(banned);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/banned"});

    // The ban is lifted: the live notice runs the start decision again, which
    // leads this user (no identity yet) to the onboarding.
    ASSERT_TRUE(server->unbanAccount(account));
    ASSERT_TRUE(waitForScreen<ui::OnboardingScreen>());
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/"}) << "shown in place of the splash";

    // Banned again, the user signs out: the account's keys go and the login
    // replaces everything.
    ASSERT_TRUE(server->banAccount(account));
    banned = waitForScreen<ui::BannedScreen>();
    ASSERT_TRUE(banned);
    click(banned->signOutButton());
    ASSERT_TRUE(waitForScreen<ui::LoginScreen>());
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/login"});
    EXPECT_TRUE(activeAccount().isEmpty());
    EXPECT_FALSE(app->hasSecureEntriesOf(account));

    // A restart of the same instance without a stored token starts on the login.
    stop();
    start();
    EXPECT_TRUE(waitForScreen<ui::LoginScreen>());
}

TEST_F(RoadAgainstLocalBackend, AProgramStartedWhileBannedHearsTheBanLiftedOnItsLiveConnection) {
    start();
    auto *login = waitForScreen<ui::LoginScreen>();
    ASSERT_TRUE(login);
    click(login->googleButton());
    ASSERT_TRUE(waitForScreen<ui::OnboardingScreen>());
    const QString account = activeAccount();
    ASSERT_TRUE(server->banAccount(account));
    ASSERT_TRUE(waitForScreen<ui::BannedScreen>());

    // Started again while banned: the start decision shows the banned page,
    // and the live connection is let in for the admin queue alone.
    stop();
    start();
    ASSERT_TRUE(waitForScreen<ui::BannedScreen>());
    // The root's first foreground run, as the window does.
    startDetached(makeForegroundActions(injector()).onForeground(), QStringLiteral("foreground"));
    ASSERT_TRUE(waitFor([&] { return server->broker().subscriberCount(account, "/user/queue/admin") == 1; }));

    ASSERT_TRUE(server->unbanAccount(account));
    ASSERT_TRUE(waitForScreen<ui::OnboardingScreen>()) << "the notice ran the start decision again";
    EXPECT_EQ(activeAccount(), account);
}

TEST_F(RoadAgainstLocalBackend, AnIdentityRemovedByModerationLeadsToANewOneThroughTheOnboarding) {
    start();
    auto *login = waitForScreen<ui::LoginScreen>();
    ASSERT_TRUE(login);
    click(login->googleButton());
    ASSERT_TRUE(waitForScreen<ui::OnboardingScreen>());
    const QString account = activeAccount();
    Identity mine;
    mine.nickname = QStringLiteral("Removed Soon");
    mine.gender = QStringLiteral("D");
    mine.age = 33;
    mine.zemis = {ZemiType::gaming};
    mine.duration = QString::fromLatin1(Identity::kLifetime);
    ASSERT_TRUE(finish(app->get<IdentityService>()->createIdentity(mine, {})));
    ASSERT_TRUE(app->get<IdentityService>()->cachedIdentity());
    ASSERT_TRUE(waitFor([&] { return server->broker().isOnline(account); }));

    ASSERT_TRUE(server->removeIdentityByModeration(account));
    auto *removed = waitForScreen<ui::IdentityRemovedScreen>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/identity-removed"});
    EXPECT_FALSE(app->get<IdentityService>()->cachedIdentity()) << "the cached identity is forgotten";

    ASSERT_TRUE(waitFor([&] { return !removed->controller().accessToken().isEmpty(); }));
    const QString token = removed->controller().accessToken();
    click(removed->createButton());
    auto *onboarding = waitForScreen<ui::OnboardingScreen>();
    ASSERT_TRUE(onboarding);
    EXPECT_EQ(app->navigator.routeNames(), QStringList{"/onboarding"});
    EXPECT_EQ(onboarding->token(), token) << "the access token handed on";
    EXPECT_EQ(activeAccount(), account) << "still signed in";
}

} // namespace
} // namespace cv
