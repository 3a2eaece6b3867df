/*
 * Runs the onboarding tour on a fake clock, from its opening to its end. A forced start or five
 * taps open it; after a start delay the mascot's entrance takes the orbit's place and leads to the
 * coach, whose two steps are tapped or skipped. Either end starts the app-wide tour, but only
 * completing the coach on a visible page opens the identity page under a cover. That tour state is
 * static and shared between tests, so the fixture ends it before and after each one.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "support/fake_time.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/auth/shell_fakes.h"
#include "ui/onboarding/onboarding_screen.h"
#include "ui/onboarding/onboarding_tutorial_director.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_entrance_animation.h"

namespace cv {
namespace {

using ui::OnboardingTourStage;
using ui::OnboardingTutorialDirector;

class OnboardingTour : public ::testing::Test {
protected:
    void SetUp() override { tutorial::Tutorial::end(); }
    void TearDown() override {
        // The page goes first and then whatever it left for deferred deletion, so nothing of it is
        // alive when the tour state is ended.
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tutorial::Tutorial::end();
    }

    void open(bool forceTour) {
        screen = std::make_unique<ui::OnboardingScreen>(shell.services(), QStringLiteral("token"),
                                                        ui::OnboardingScreen::ConfirmExit{}, forceTour);
        screen->resize(1280, 720);
        screen->show();
    }
    // Null while the scope shows no overlay, so callers check it before use.
    OnboardingTutorialDirector *director() const {
        return qobject_cast<OnboardingTutorialDirector *>(screen->tutorialScope()->overlay());
    }
    // Moves the clock frame by frame until `done` holds (at most `limitMs`).
    bool advanceUntil(const std::function<bool()> &done, qint64 limitMs = 10'000) {
        // Looks before it moves, so a condition that already holds costs no time. Running out of
        // time only returns false; the caller has to check it.
        for (qint64 spent = 0; spent <= limitMs; spent += 16) {
            if (done()) return true;
            time.advance(16);
        }
        return done();
    }
    // Runs the tour up to its coach.
    ui::MascotCoachOverlay *reachCoach() {
        // Jumps over the start delay at once, then goes frame by frame through the entrance. Call
        // it right after open(true); it returns null when no coach appears, so callers assert the
        // result.
        time.advance(OnboardingTutorialDirector::kStartDelayMs);
        EXPECT_TRUE(advanceUntil([&] { return director() && director()->coach(); }));
        return director() ? director()->coach() : nullptr;
    }
    // A click where the step wants it: anywhere for a step without target,
    // on the target otherwise.
    void tapStep(ui::MascotCoachOverlay *coach) {
        // The target's rectangle can come some frames after the step, and it is dereferenced
        // below, so wait for it first. A step without target is tapped near the bottom left
        // corner.
        advanceUntil([&] { return !coach->currentStep().targetKey || coach->effectiveRect().has_value(); });
        const QPointF at =
            coach->currentStep().targetKey ? coach->effectiveRect()->center() : QPointF(30, coach->height() - 30);
        QTest::mouseClick(coach, Qt::LeftButton, {}, at.toPoint());
    }
    int pushesOf(const QString &route) const {
        int pushes = 0;
        for (const auto &navigation : shell.navigations)
            pushes += navigation.kind == "push" && navigation.route == route ? 1 : 0;
        return pushes;
    }

    test::FakeTime time;
    test::FakeShell shell;
    std::unique_ptr<ui::OnboardingScreen> screen;
};

TEST(OnboardingTourSteps, IntroduceTheMascotThenPointAtCreateIdentity) {
    const auto button = std::make_shared<tutorial::TutorialAnchorKey>();
    const std::vector<ui::MascotCoachStep> steps = ui::onboardingCoachSteps(button);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].targetKey, nullptr);
    EXPECT_EQ(steps[0].state, ui::MascotState::happy);
    EXPECT_TRUE(steps[0].wiggle);
    EXPECT_EQ(steps[0].title, "Hey, I'm Tuli");
    EXPECT_EQ(steps[0].text, "Let me show you how Corvantis works. It only takes a minute.");
    // Shared pointers compare by address, so the step must hold this very key.
    EXPECT_EQ(steps[1].targetKey, button);
    EXPECT_EQ(steps[1].state, ui::MascotState::talking);
    EXPECT_FALSE(steps[1].wiggle);
    EXPECT_EQ(steps[1].title, "Your identity");
    EXPECT_EQ(steps[1].text, "Choose a name and a color. That's how you'll appear to everyone on Corvantis.");

    struct Case {
        bool shown, coaching;
        OnboardingTourStage stage;
    };
    for (const Case c :
         {Case{false, false, OnboardingTourStage::waiting}, Case{true, false, OnboardingTourStage::entrance},
          Case{true, true, OnboardingTourStage::coach}})
        EXPECT_EQ(ui::onboardingTourStage(c.shown, c.coaching), c.stage) << c.shown << c.coaching;
}

TEST_F(OnboardingTour, AForcedTourWaitsTwoSecondsThenEntersWhereTheOrbitStood) {
    open(true);
    ASSERT_TRUE(director());
    EXPECT_EQ(director()->stage(), OnboardingTourStage::waiting);
    // One frame short of the delay nothing may show; the next 16 ms reach it exactly.
    time.advance(OnboardingTutorialDirector::kStartDelayMs - 16);
    EXPECT_FALSE(director()->entranceScene());
    EXPECT_FALSE(screen->illustrationHidden());
    time.advance(16);
    ASSERT_TRUE(director()->entranceScene());
    EXPECT_EQ(director()->entranceScene()->entrance(), ui::MascotEntrance::rise);
    EXPECT_TRUE(screen->illustrationHidden());
    EXPECT_TRUE(advanceUntil([&] { return director()->coach() != nullptr; }));
    EXPECT_EQ(director()->stage(), OnboardingTourStage::coach);
}

TEST_F(OnboardingTour, FiveTapsOpenTheTourWithTheEntranceWhoseTurnItIs) {
    open(false);
    EXPECT_FALSE(director()) << "closed until the taps";
    for (int tap = 0; tap < 5; ++tap)
        QTest::mouseClick(screen->orbit(), Qt::LeftButton, {}, screen->orbit()->rect().center());
    ASSERT_TRUE(director());
    time.advance(OnboardingTutorialDirector::kStartDelayMs);
    ASSERT_TRUE(director()->entranceScene());
    EXPECT_EQ(director()->entranceScene()->entrance(), ui::MascotEntrance::rise);
}

TEST_F(OnboardingTour, CompletingTheCoachStartsTheTourAndOpensIdentityUnderACover) {
    open(true);
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach);
    tapStep(coach);
    ASSERT_EQ(coach->currentIndex(), 1);
    // The tap on the last step completes the coach, and its effects are checked without moving the
    // clock first.
    tapStep(coach);
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(tutorial::kIdentity));
    EXPECT_EQ(shell.count("markTourSeen"), 1);
    EXPECT_FALSE(screen->tutorialScope()->active());
    EXPECT_FALSE(screen->illustrationHidden()) << "the orbit is back";
    EXPECT_EQ(pushesOf("/identity"), 1);
    EXPECT_TRUE(screen->covered());
    // Both edges of the cover: still there 16 ms before kCoverMs is over, gone at exactly
    // kCoverMs.
    time.advance(ui::OnboardingScreen::kCoverMs - 16);
    EXPECT_TRUE(screen->covered());
    time.advance(16);
    EXPECT_FALSE(screen->covered());
}

TEST_F(OnboardingTour, SkippingTheCoachStillStartsTheTourButStaysHere) {
    open(true);
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach && coach->skipButton());
    QWidget *skip = coach->skipButton();
    // Taps that arrive before the overlay is gone end the part once.
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    // The button is still alive because deferred deletes have not been sent yet. A second end
    // would raise the markTourSeen count to 2.
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_EQ(shell.count("markTourSeen"), 1);
    EXPECT_FALSE(screen->tutorialScope()->active());
    EXPECT_TRUE(shell.navigations.isEmpty());
    EXPECT_FALSE(screen->covered());
    EXPECT_FALSE(screen->illustrationHidden());
    // The user carries on by hand: the content takes input again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget *button = screen->startButton();
    // Goes through the window, so the click lands on whatever widget is on top; an overlay left
    // over the button would take it.
    QTest::mouseClick(screen->windowHandle(), Qt::LeftButton, {}, button->mapTo(screen.get(), button->rect().center()));
    EXPECT_EQ(pushesOf("/identity"), 1);
}

TEST_F(OnboardingTour, LeavingWithinTheDelayShowsNothingAndLeavesTheTourOff) {
    open(true);
    time.advance(1000);
    // Ends the page in the middle of the delay. The 5000 ms after it take the clock past the
    // moment the mascot would have entered.
    screen.reset();
    time.advance(5000);
    EXPECT_FALSE(tutorial::Tutorial::tourActive());

    open(true);
    time.advance(1000);
    // The same wait cut short by a dismissal, with the page still alive.
    screen->tutorialScope()->dismiss();
    time.advance(5000);
    EXPECT_FALSE(screen->illustrationHidden());
    EXPECT_FALSE(tutorial::Tutorial::tourActive());
}

TEST_F(OnboardingTour, TheEndOfThePartOnAPageOnItsWayOutNeitherCoversNorNavigates) {
    open(true);
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach);
    tapStep(coach);
    advanceUntil([&] { return coach->effectiveRect().has_value(); });
    const QPoint at = coach->effectiveRect()->center().toPoint();
    screen->hide();
    // Calls the coach directly, as a hidden page gets no clicks from a user. The point was taken
    // while the page was still shown. The tour itself still starts; only the page's own cover and
    // navigation are left out.
    coach->tapAt(at);
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(shell.navigations.isEmpty());
    EXPECT_FALSE(screen->covered());
}

TEST_F(OnboardingTour, TheContentIgnoresInputWhileTheTourShows) {
    open(true);
    // A click through the window, hit-tested as a person's is.
    QWidget *button = screen->startButton();
    const QPoint at = button->mapTo(screen.get(), button->rect().center());
    QTest::mouseClick(screen->windowHandle(), Qt::LeftButton, {}, at);
    // The click above fell within the delay, the next falls once the entrance has begun; neither
    // may reach the button.
    time.advance(OnboardingTutorialDirector::kStartDelayMs);
    QTest::mouseClick(screen->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(shell.navigations.isEmpty());
    screen->tutorialScope()->dismiss();
    QTest::mouseClick(screen->windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_EQ(pushesOf("/identity"), 1) << "and takes it again once the tour is gone";
}

} // namespace
} // namespace cv
