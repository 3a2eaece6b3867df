/*
 * Takes the dashboard's tour through its stages: an arrival that ends by itself, a coach with four
 * steps, then a farewell. The fixture turns the tour on, shows a screen and finds the director as
 * the overlay of the screen's tutorial scope. Tests step the clock until a stage is reached and
 * click through the coach. The step texts and the choice of stage are checked apart, without a
 * screen.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/dashboard/dashboard_parts.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/dashboard/dashboard_tutorial_director.h"

namespace cv::dashboard {
namespace {

// The callback notes each anchor id it is asked for, which proves the order of the steps, and
// hands out a fresh key so that targetKey can be checked as set.
TEST(DashboardTourSteps, PresentTheRouletteTheChatsThePurgeAndTheSafespace) {
    QStringList asked;
    const auto steps = dashboardCoachSteps([&](const QString &id) {
        asked << id;
        return std::make_shared<tutorial::TutorialAnchorKey>();
    });
    EXPECT_EQ(asked, QStringList({"roulette", "chats", "purge", "safe"}));
    struct Expected {
        ui::MascotState state;
        const char *title;
        const char *text;
    };
    const Expected expected[] = {
        {ui::MascotState::happy, "ZEMI ROULETTE", "This is where you find people. Spin it to meet someone new."},
        {ui::MascotState::talking, "CHATS", "Your identity's conversations land right here."},
        {ui::MascotState::thinking, "PURGE IDENTITY", "Burn this identity whenever you want and create a fresh one."},
        {ui::MascotState::happy, "SAFESPACE",
         "Everyone you matched with stays here, even after your identity is gone."},
    };
    // Must stop the test on a mismatch, as the loop below indexes expected by the position in
    // steps.
    ASSERT_EQ(steps.size(), std::size(expected));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].targetKey) << i;
        EXPECT_FALSE(steps[i].wiggle) << i;
        EXPECT_EQ(steps[i].state, expected[i].state) << i;
        EXPECT_EQ(steps[i].title, QString::fromLatin1(expected[i].title)) << i;
        EXPECT_EQ(steps[i].text, QString::fromLatin1(expected[i].text)) << i;
    }
    struct Case {
        bool coaching, farewell;
        DashboardTourStage stage;
    };
    // The farewell outranks the coach: with both flags set the stage is farewell.
    for (const Case c : {Case{false, false, DashboardTourStage::arrival}, Case{true, false, DashboardTourStage::coach},
                         Case{true, true, DashboardTourStage::farewell}})
        EXPECT_EQ(dashboardTourStage(c.coaching, c.farewell), c.stage);
}

class DashboardTour : public ::testing::Test {
protected:
    void SetUp() override {
        tutorial::Tutorial::end();
        // Turned on before the screen is built, so that the dashboard comes up into a running
        // tour.
        tutorial::Tutorial::setTourActive(true);
        Identity identity;
        identity.id = QStringLiteral("id-1");
        identity.nickname = QStringLiteral("Ada");
        identity.gender = QStringLiteral("W");
        identity.zemis = {ZemiType::talk};
        identity.duration = QStringLiteral("LIFETIME");
        screen = std::make_unique<DashboardScreen>(identity, std::nullopt, DashboardScreenPorts{});
        screen->resize(1280, 720);
        screen->show();
    }
    // The screen goes first, while the clock and the tour state still exist. No event loop runs
    // here, so objects waiting in deleteLater are deleted by sending those events by hand.
    void TearDown() override {
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tutorial::Tutorial::end();
    }
    // Looked up afresh on each call, because the overlay goes away with the tour. The cast gives
    // null when there is none, which the skip test relies on.
    DashboardTutorialDirector *director() const {
        return qobject_cast<DashboardTutorialDirector *>(screen->tutorialScope()->overlay());
    }
    // Checks before each step, so a condition already met costs no time. The default limit allows
    // 938 steps of 16 ms, 15'008 ms in all, and the last return checks once more after the final
    // step.
    bool advanceUntil(const std::function<bool()> &done, qint64 limitMs = 15'000) {
        for (qint64 spent = 0; spent <= limitMs; spent += 16) {
            if (done()) return true;
            time.advance(16);
        }
        return done();
    }
    static void click(QWidget *widget, QPoint at) { QTest::mouseClick(widget, Qt::LeftButton, {}, at); }
    // A function that returns a value cannot use ASSERT macros, so it reports the failure and
    // returns null. Callers must assert the result before they use it.
    ui::MascotCoachOverlay *reachCoach() {
        EXPECT_TRUE(director() && director()->arrival());
        if (!director() || !director()->arrival()) return nullptr;
        EXPECT_TRUE(advanceUntil([&] { return director()->coach() != nullptr; })) << "the arrival ends by itself";
        return director()->coach();
    }

    cv::test::FakeTime time;
    std::unique_ptr<DashboardScreen> screen;
};

TEST_F(DashboardTour, ArrivalCoachFarewellThenTheTourGoesOn) {
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach);
    for (int step = 0; step < 4; ++step) {
        ASSERT_EQ(coach->currentIndex(), step);
        // Every tap advances, even away from the highlighted control.
        click(coach, QPoint(5, coach->height() - 5));
    }
    // The fourth click alone must bring the farewell, with no clock step between. The coach is
    // gone from here on, so its pointer may not be used again.
    ASSERT_EQ(director()->stage(), DashboardTourStage::farewell);
    ASSERT_TRUE(director()->farewell());
    EXPECT_FALSE(director()->coach());
    EXPECT_TRUE(advanceUntil([&] { return !screen->tutorialScope()->active(); })) << "the farewell ends the part";
    // Only the dashboard's part is over: the tour stays on and the later parts are still due.
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(tutorial::kSafespace));
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(tutorial::kSwipe));
}

TEST_F(DashboardTour, SkippingTheCoachDismissesAtOnceAndKeepsTheTour) {
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach && coach->skipButton());
    QWidget *skip = coach->skipButton();
    // Both clicks land on the same button without a clock step, so it must still exist after the
    // first one.
    click(skip, skip->rect().center());
    click(skip, skip->rect().center());
    EXPECT_FALSE(screen->tutorialScope()->active());
    EXPECT_FALSE(director());
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(tutorial::kSafespace));
}

TEST_F(DashboardTour, AFarewellWithoutItsChipStillEnds) {
    ui::MascotCoachOverlay *coach = reachCoach();
    ASSERT_TRUE(coach);
    // Hidden while the coach is already up, so the last step and the farewell run without a
    // visible chip. The farewell must still end within the limit.
    screen->topBar()->safeChip()->hide();
    for (int step = 0; step < 4; ++step)
        click(coach, QPoint(5, coach->height() - 5));
    EXPECT_TRUE(advanceUntil([&] { return !screen->tutorialScope()->active(); }));
}

TEST_F(DashboardTour, LeavingTheDashboardMidTourIsQuiet) {
    ASSERT_TRUE(reachCoach());
    // Destroys the screen with the coach on show, then runs the clock on so that any timer or
    // animation left behind would fire now.
    screen.reset();
    time.advance(10'000);
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
}

} // namespace
} // namespace cv::dashboard
