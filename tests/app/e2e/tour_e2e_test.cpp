// The guided tour end to end, on the manual clock shared with the local
// backend: a signed-in user without an identity replays the tour from the
// onboarding, creates an identity under the mascot's pointer, meets the
// dashboard's coach and ends the tour on the Safespace. Each part is either
// followed to its end or skipped; either way the tour goes on to the next
// part, and nothing ever stops the user.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include "app/routes/chat_routes.h"
#include "app/routes/identity_dashboard_routes.h"
#include "app/routes/onboarding_tour.h"
#include "app/routes/shell_routes.h"
#include "data/services/storage/scoped_prefs.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "support/e2e/app_instance.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/dashboard/dashboard_tutorial_director.h"
#include "ui/identity/identity_screen.h"
#include "ui/identity/identity_tutorial_director.h"
#include "ui/kit/segment_selectors.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/onboarding/onboarding_tutorial_director.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/roulette/screen/roulette_tutorial_director.h"
#include "ui/safespace/screen/safespace_screen.h"
#include "ui/safespace/screen/safespace_tutorial_director.h"
#include "ui/safespace/screen/safespace_view.h"
#include "util/async.h"

namespace cv {
namespace {

using e2e::waitFor;

// Which parts the user skips, and where the tour ends: the Safespace's
// pointer or the roulette's swipe tutorial, whichever is opened first.
struct TourWalk {
    const char *name;
    bool skipOnboarding;
    bool skipIdentity;
    bool skipDashboard;
    bool endOnRoulette;
};

std::ostream &operator<<(std::ostream &out, const TourWalk &walk) { return out << walk.name; }

class TourFixture : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        tutorial::Tutorial::end();
        AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        registerShellRoutes(injector());
        registerIdentityAndDashboardRoutes(injector());
        registerSafespaceRoutes(injector());
        registerRouletteRoutes(injector());
        app->navigator.setRouteFactory(&AppRouter::generateRoute);
        app->navigator.resize(1280, 720);
        app->navigator.show();
        account = app->addAccount(QStringLiteral("tour@example.test"));
        expectKeysSettled(account);
    }
    void TearDown() override {
        AppRouter::clearPageBuilders();
        AppE2eTest::TearDown();
        tutorial::Tutorial::end();
    }

    // Moves the shared clock frame by frame, letting each frame's work run,
    // until `done` holds (false when it never does within `limitMs`).
    bool playUntil(const std::function<bool()> &done, qint64 limitMs = 20'000) {
        for (qint64 t = 0; t <= limitMs; t += 16) {
            if (done()) return true;
            clock->advance(16);
            QCoreApplication::processEvents();
        }
        return done();
    }
    void play(qint64 ms) {
        playUntil([] { return false; }, ms);
    }
    template <typename T> T *top() const { return qobject_cast<T *>(app->navigator.currentPage()); }
    template <typename T> T *overlayOf(tutorial::TutorialScope *scope) const {
        return scope ? qobject_cast<T *>(scope->overlay()) : nullptr;
    }
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    static void clickAt(QWidget *widget, QPointF at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at.toPoint()); }

    void fillIdentity(identity::IdentityScreen *form) {
        auto *nickname = form->findChild<QLineEdit *>("identityNicknameField");
        auto *gender = form->findChild<ui::GenderSelector *>("identityGenderSelector");
        auto *zemis = form->findChild<ui::ZemiSelector *>("identityZemiSelector");
        auto *agePlus = form->findChild<QWidget *>("identityAgePlus");
        ASSERT_TRUE(nickname && gender && zemis && agePlus);
        nickname->setFocus();
        QTest::keyClicks(nickname, "Tour Taker");
        QTest::mouseClick(gender, Qt::LeftButton, {}, gender->segmentRect(1).center());
        QTest::mouseClick(zemis, Qt::LeftButton, {}, zemis->segmentRect(0).center());
        click(agePlus);
        QCoreApplication::processEvents();
        ASSERT_TRUE(form->controller()->isFormValid());
    }

    QString account;
};

class TourAgainstLocalBackend : public TourFixture, public ::testing::WithParamInterface<TourWalk> {};

// A new user meets the tour without asking for it: the onboarding opens it
// until this account has seen (or skipped) its first part, and not after.
TEST_F(TourFixture, ANewAccountsOnboardingOpensTheTourUntilItWasSeen) {
    auto prefs = app->get<ScopedPrefs>();
    ASSERT_FALSE(prefs->getString(QString::fromLatin1(tutorial::kTourSeenKey)).has_value());
    startDetached(app->navigator.pushNamed(QString(routes::kOnboarding), QStringLiteral("token")),
                  QStringLiteral("onboarding"));
    ASSERT_TRUE(playUntil([&] { return top<ui::OnboardingScreen>() != nullptr; }));
    auto *onboarding = top<ui::OnboardingScreen>();
    EXPECT_TRUE(onboarding->tutorialScope()->active());
    auto *tour = overlayOf<ui::OnboardingTutorialDirector>(onboarding->tutorialScope());
    ASSERT_TRUE(tour);
    ASSERT_TRUE(playUntil([&] { return tour->coach() != nullptr; }));
    click(tour->coach()->skipButton());
    EXPECT_TRUE(waitFor([&] { return prefs->getString(QString::fromLatin1(tutorial::kTourSeenKey)).has_value(); }));
    EXPECT_FALSE(onboarding->tutorialScope()->active()) << "skipping closes it";

    startDetached(app->navigator.pushNamed(QString(routes::kOnboarding), QStringLiteral("token")),
                  QStringLiteral("onboarding again"));
    ASSERT_TRUE(playUntil([&] { return top<ui::OnboardingScreen>() != onboarding && top<ui::OnboardingScreen>(); }));
    EXPECT_FALSE(top<ui::OnboardingScreen>()->tutorialScope()->active()) << "seen once, not opened again";
}

TEST_P(TourAgainstLocalBackend, TheTourWalksFromTheOnboardingToTheSafespace) {
    const TourWalk walk = GetParam();
    auto prefs = app->get<ScopedPrefs>();

    // --- onboarding: the replay pushes a page that opens the tour at once.
    replayOnboardingTour();
    ASSERT_TRUE(playUntil([&] { return top<ui::OnboardingScreen>() != nullptr; }));
    auto *onboarding = top<ui::OnboardingScreen>();
    EXPECT_FALSE(onboarding->token().isEmpty()) << "built with the access token";
    auto *onboardingTour = overlayOf<ui::OnboardingTutorialDirector>(onboarding->tutorialScope());
    ASSERT_TRUE(onboardingTour);
    ASSERT_TRUE(playUntil([&] { return onboardingTour->coach() != nullptr; }));
    ui::MascotCoachOverlay *coach = onboardingTour->coach();
    EXPECT_FALSE(tutorial::Tutorial::tourActive()) << "not before the onboarding part ends";
    if (walk.skipOnboarding) {
        click(coach->skipButton());
        play(100);
        EXPECT_EQ(top<ui::OnboardingScreen>(), onboarding) << "skipping stays on the onboarding";
        click(onboarding->startButton());
    } else {
        clickAt(coach, QPointF(30, coach->height() - 30));
        ASSERT_TRUE(playUntil([&] { return coach->effectiveRect().has_value(); }));
        clickAt(coach, coach->effectiveRect()->center());
        EXPECT_TRUE(onboarding->covered());
    }
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(waitFor([&] { return prefs->getString(QStringLiteral("mascot_tour_seen")) == QStringLiteral("1"); }));

    // --- identity: the intro, then the pointer follows the form.
    ASSERT_TRUE(playUntil([&] { return top<identity::IdentityScreen>() && !app->navigator.isTransitioning(); }));
    EXPECT_FALSE(onboarding->covered()) << "the cover lifts under the identity screen";
    auto *form = top<identity::IdentityScreen>();
    identity::IdentityTutorialDirector *identityTour = form->tourDirector();
    ASSERT_TRUE(identityTour);
    ASSERT_TRUE(identityTour->intro());
    click(identityTour->intro()->skipButton());
    ASSERT_TRUE(identityTour->pointer());
    EXPECT_EQ(identityTour->coachTarget(), "name");
    if (walk.skipIdentity) {
        click(identityTour->pointer()->skipButton());
        EXPECT_FALSE(form->tutorialScope()->active());
        EXPECT_TRUE(tutorial::Tutorial::tourActive()) << "skipping a part keeps the tour";
    }
    fillIdentity(form);
    if (HasFatalFailure()) return;
    // Touching the other controls left the complete nickname: the pointer
    // now asks for a photo.
    if (!walk.skipIdentity) {
        EXPECT_EQ(identityTour->coachTarget(), "avatar");
        EXPECT_EQ(identityTour->mood(), ui::MascotState::sad);
    }
    click(form->submitBar()->button());
    ASSERT_TRUE(waitFor([&] { return form->isTransitioning(); })) << form->toastMessage().toStdString();

    // --- dashboard: arrival, coach, farewell.
    ASSERT_TRUE(playUntil([&] { return top<dashboard::DashboardScreen>() && !app->navigator.isTransitioning(); }));
    auto *dashboardPage = top<dashboard::DashboardScreen>();
    auto *dashboardTour = overlayOf<dashboard::DashboardTutorialDirector>(dashboardPage->tutorialScope());
    ASSERT_TRUE(dashboardTour) << "the dashboard's part shows after a skipped earlier part too";
    ASSERT_TRUE(playUntil([&] { return dashboardTour->coach() != nullptr; }));
    coach = dashboardTour->coach();
    if (walk.skipDashboard) {
        click(coach->skipButton());
    } else {
        for (int step = 0; step < 4; ++step)
            clickAt(coach, QPointF(10, coach->height() - 10));
    }
    ASSERT_TRUE(playUntil([&] { return !dashboardPage->tutorialScope()->active(); }));
    EXPECT_TRUE(tutorial::Tutorial::tourActive());

    if (walk.endOnRoulette) {
        // --- roulette: the swipe tutorial; its skip ends the tour.
        click(dashboardPage->findChild<QWidget *>(QStringLiteral("dashboardRouletteAction")));
        ASSERT_TRUE(playUntil([&] { return top<roulette::RouletteScreen>() && !app->navigator.isTransitioning(); }));
        roulette::RouletteScreen *page = top<roulette::RouletteScreen>();
        ASSERT_TRUE(page->isTutorial());
        ASSERT_TRUE(page->tutorialDirector() && page->tutorialDirector()->skipButton());
        click(page->tutorialDirector()->skipButton());
        EXPECT_FALSE(tutorial::Tutorial::tourActive());
        EXPECT_FALSE(page->isTutorial()) << "the real roulette takes over";
    } else {
        // --- Safespace: the pointer at the header until SKIP ends the tour.
        click(dashboardPage->topBar()->safeChip());
        ASSERT_TRUE(playUntil([&] { return top<safespace::SafespaceScreen>() && !app->navigator.isTransitioning(); }));
        auto *safespacePage = top<safespace::SafespaceScreen>();
        auto *safespaceTour = overlayOf<safespace::SafespaceTutorialDirector>(safespacePage->view()->tutorialScope());
        ASSERT_TRUE(safespaceTour);
        play(3000);
        EXPECT_TRUE(safespacePage->view()->tutorialScope()->active()) << "the pointer waits for SKIP";
        click(safespaceTour->pointer()->skipButton());
        EXPECT_FALSE(tutorial::Tutorial::tourActive());
        EXPECT_FALSE(safespacePage->view()->tutorialScope()->active());
    }

    // Nothing of the tour shows again: back on the dashboard and on a new
    // Safespace list the user is on their own.
    app->navigator.pop();
    ASSERT_TRUE(playUntil([&] { return top<dashboard::DashboardScreen>() && !app->navigator.isTransitioning(); }));
    click(dashboardPage->topBar()->safeChip());
    ASSERT_TRUE(playUntil([&] { return top<safespace::SafespaceScreen>() && !app->navigator.isTransitioning(); }));
    EXPECT_FALSE(top<safespace::SafespaceScreen>()->view()->tutorialScope()->active());
}

INSTANTIATE_TEST_SUITE_P(Walks, TourAgainstLocalBackend,
                         ::testing::Values(TourWalk{"FollowedThroughout", false, false, false, false},
                                           TourWalk{"SkippedThroughout", true, true, true, false},
                                           TourWalk{"OnboardingSkippedOnly", true, false, false, false},
                                           TourWalk{"EndedBySwipeTutorial", false, true, false, true}),
                         [](const ::testing::TestParamInfo<TourWalk> &info) { return std::string(info.param.name); });

} // namespace
} // namespace cv
