/*
 * Checks where the onboarding page leads: its two buttons push a route over it, its gear signs out
 * after a confirmation or hands that sign-out to the settings, and five taps on the orbit open the
 * tour. Most checks click real widgets and read the fake shell's recorded calls and navigations.
 * The confirmation is a Deferred held by the fixture, so a test decides when and how the question
 * is answered.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "support/fake_time.h"
#include "tutorial/tutorial_scope.h"
#include "ui/auth/shell_fakes.h"
#include "ui/onboarding/onboarding_screen.h"
#include "util/deferred.h"

namespace cv {
namespace {

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Takes the Deferred by value, so the coroutine keeps its own copy while it waits. Copies share
// one result: resolving the fixture's confirmation lets this task finish.
QCoro::Task<bool> answer(Deferred<bool> choice) { co_return co_await choice; }

class OnboardingPage : public ::testing::Test {
protected:
    std::unique_ptr<ui::OnboardingScreen> makeScreen(bool forceTour = false) {
        auto screen = std::make_unique<ui::OnboardingScreen>(
            shell.services(), QStringLiteral("the-token"),
            [this](QWidget *) {
                // Only counts the question; the answer stays open until the test resolves
                // confirmation.
                ++confirmations;
                return answer(confirmation);
            },
            forceTour);
        screen->resize(1280, 720);
        screen->show();
        return screen;
    }
    test::FakeTime time;
    test::FakeShell shell;
    Deferred<bool> confirmation;
    int confirmations = 0;
};

TEST_F(OnboardingPage, CreateIdentityAndSafeArePushedOverTheOnboarding) {
    auto screen = makeScreen();
    EXPECT_EQ(screen->token(), "the-token");
    click(screen->startButton());
    click(screen->safeButton());
    ASSERT_EQ(shell.navigations.size(), 2);
    EXPECT_EQ(shell.navigations[0].kind, "push");
    EXPECT_EQ(shell.navigations[0].route, "/identity");
    EXPECT_EQ(shell.navigations[1].kind, "push");
    EXPECT_EQ(shell.navigations[1].route, "/safespace");
}

TEST_F(OnboardingPage, TheGearSignsOutOnlyWhenConfirmed) {
    auto screen = makeScreen();
    struct Case {
        bool confirmed;
        int logouts;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        shell.calls.clear();
        shell.navigations.clear();
        // The last round's Deferred is already resolved, so each round needs a new one before the
        // click that asks.
        confirmation = {};
        click(screen->settingsButton());
        EXPECT_TRUE(shell.navigations.isEmpty());
        confirmation.resolve(c.confirmed);
        EXPECT_EQ(shell.count("logout"), c.logouts) << c.confirmed;
        if (c.confirmed) {
            ASSERT_EQ(shell.navigations.size(), 1);
            EXPECT_EQ(shell.navigations[0].kind, "replaceAll");
            EXPECT_EQ(shell.navigations[0].route, "/login");
        } else {
            EXPECT_TRUE(shell.navigations.isEmpty());
        }
    }
    EXPECT_EQ(confirmations, 2);
}

TEST_F(OnboardingPage, WithSettingsTheGearOpensThemInWhiteWithTheConfirmedSignOut) {
    auto screen = makeScreen();
    std::vector<QColor> accents;
    std::function<void()> logout;
    screen->setOpenSettings([&](QWidget *from, const QColor &accent, std::function<void()> signOut) {
        EXPECT_EQ(from, screen.get());
        accents.push_back(accent);
        logout = std::move(signOut);
    });
    click(screen->settingsButton());
    ASSERT_EQ(accents.size(), 1u);
    EXPECT_EQ(accents[0], QColor(Qt::white));
    EXPECT_EQ(confirmations, 0); // nothing is asked until the settings' sign-out
    ASSERT_TRUE(logout);
    // The callback still asks first: it raises confirmations, and the logout waits for the answer.
    logout();
    EXPECT_EQ(confirmations, 1);
    confirmation.resolve(true);
    EXPECT_EQ(shell.count("logout"), 1);
}

TEST_F(OnboardingPage, FiveTapsOnTheOrbitOpenTheTourWithEntrancesInTurn) {
    auto screen = makeScreen();
    tutorial::TutorialScope *scope = screen->tutorialScope();
    for (int tap = 0; tap < 4; ++tap)
        click(screen->orbit());
    time.advance(60'000); // the count has no time window
    EXPECT_FALSE(scope->active());
    QList<ui::MascotEntrance> opened;
    for (int round = 0; round < 3; ++round) {
        // The first round begins at 4 because four taps were counted before the minute passed, so
        // one more opens the tour. Later rounds need all five, as the count starts again from 0.
        for (int tap = round == 0 ? 4 : 0; tap < 5; ++tap)
            click(screen->orbit());
        ASSERT_TRUE(scope->active()) << round;
        opened << screen->entrance();
        // Taps while the tour is open are not counted towards the next one.
        for (int tap = 0; tap < 5; ++tap)
            click(screen->orbit());
        scope->dismiss();
    }
    EXPECT_EQ(opened, QList<ui::MascotEntrance>(
                          {ui::MascotEntrance::rise, ui::MascotEntrance::portal, ui::MascotEntrance::coalesce}));
}

TEST_F(OnboardingPage, TheTourFindsTheOrbitAndTheButtonInTheOnboardingScope) {
    auto screen = makeScreen();
    tutorial::TutorialScope *scope = screen->tutorialScope();
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->id(), "onboarding");
    EXPECT_FALSE(scope->active()) << "closed until the tour is asked for";
    EXPECT_EQ(scope->anchor("orbit"), screen->orbit());
    EXPECT_EQ(scope->anchor("createIdentity"), screen->startButton());
}

TEST(OnboardingController, TapsWhileTheTourIsOpenAreNotCounted) {
    test::FakeShell shell;
    const auto controller = chat::makeController<ui::OnboardingController>(shell.services());
    // The first four taps give no entrance. The one made with the tour open leaves the count at 4,
    // so the next is the fifth: it returns the entrance and sets the count back to 0.
    for (int tap = 0; tap < 4; ++tap)
        EXPECT_FALSE(controller->countOrbitTap(false));
    EXPECT_FALSE(controller->countOrbitTap(true));
    EXPECT_EQ(controller->orbitTapCount(), 4);
    EXPECT_EQ(controller->countOrbitTap(false), ui::MascotEntrance::rise);
    EXPECT_EQ(controller->orbitTapCount(), 0);
}

} // namespace
} // namespace cv
