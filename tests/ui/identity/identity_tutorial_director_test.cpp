/*
 * Checks how the coaching on the identity form picks its target, its mood and its timing, at two
 * levels. The first tests feed tables of plain values to the free rule functions, with no widget
 * or clock involved. The rest run a shown screen against a fake server and fake time: input goes
 * in through the widgets or the controller, pending notifications are flushed, time is advanced
 * past a timer, and then the director is asked where it points. The tutorial state is static and
 * shared between tests, so the fixture resets it on both sides of each one.
 */
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

#include "identity_fakes.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"
#include "ui/identity/identity_screen.h"
#include "ui/identity/identity_tutorial_director.h"

namespace cv::identity {
namespace {

using ui::MascotState;

TEST(IdentityTourRules, TheCoachTargetAndTheMoodFollowTheForm) {
    struct Case {
        const char *what;
        IdentityTourForm form;
        const char *target;
        MascotState mood;
    };
    // formValid is derived from zemi, gender and age alone, leaving the name out. That lets a row
    // combine a valid form with a name that is too short, and shows that the name is judged on its
    // own.
    const auto form = [](QString nickname, bool focused, bool photo, bool zemi, bool gender, bool age, bool nudged) {
        return IdentityTourForm{.nickname = std::move(nickname),
                                .nameFocused = focused,
                                .hasPhoto = photo,
                                .hasZemi = zemi,
                                .hasGender = gender,
                                .hasAge = age,
                                .formValid = zemi && gender && age,
                                .nudged = nudged};
    };
    // The rows fix an order of precedence: a focused or too short name first, then the photo,
    // zemi, gender, age and finally submit. "  Ada  " is seven characters long but counts as
    // three, so surrounding blanks do not help, while "Adam" with four passes. Focus wins even
    // over a complete form. The nudge stands in for the photo only: with it set, the same
    // photoless form goes from "avatar" to "zemi".
    const Case cases[] = {
        {"empty", form("", false, false, false, false, false, false), "name", MascotState::talking},
        {"three letters", form("Ada", false, false, false, false, false, false), "name", MascotState::talking},
        {"padded three", form("  Ada  ", false, true, true, true, true, false), "name", MascotState::talking},
        {"typing", form("Ada", true, false, false, false, false, false), "name", MascotState::thinking},
        {"complete but focused", form("Adam", true, true, true, true, true, true), "name", MascotState::thinking},
        {"no photo", form("Adam", false, false, false, false, false, false), "avatar", MascotState::sad},
        {"no photo, nudged", form("Adam", false, false, false, false, false, true), "zemi", MascotState::talking},
        {"photo", form("Adam", false, true, false, false, false, false), "zemi", MascotState::talking},
        {"zemi", form("Adam", false, true, true, false, false, false), "gender", MascotState::talking},
        {"gender", form("Adam", false, true, true, true, false, false), "age", MascotState::talking},
        {"valid", form("Adam", false, true, true, true, true, false), "submit", MascotState::happy},
        {"valid, no photo, nudged", form("Adam", false, false, true, true, true, true), "submit", MascotState::happy},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(identityCoachTarget(c.form), QString::fromLatin1(c.target)) << c.what;
        EXPECT_EQ(identityTourMood(c.form), c.mood) << c.what;
    }
}

// The first row is the one case that starts the timer, and each later row changes exactly one
// input of it: a three-letter name, focus, a photo, a nudge already given, a timer already
// running. A failing row therefore names the condition that broke.
TEST(IdentityTourRules, ThePhotoNudgeStartsOnceForACompleteNameWithoutPhoto) {
    struct Case {
        QString nickname;
        bool focused, photo, nudged, timer, starts;
    };
    const Case cases[] = {
        {"Adam", false, false, false, false, true}, {"Ada", false, false, false, false, false},
        {"Adam", true, false, false, false, false}, {"Adam", false, true, false, false, false},
        {"Adam", false, false, true, false, false}, {"Adam", false, false, false, true, false},
    };
    for (const Case &c : cases) {
        const IdentityTourForm form{.nickname = c.nickname,
                                    .nameFocused = c.focused,
                                    .hasPhoto = c.photo,
                                    .hasZemi = false,
                                    .hasGender = false,
                                    .hasAge = false,
                                    .formValid = false,
                                    .nudged = c.nudged};
        EXPECT_EQ(shouldStartPhotoNudge(form, c.timer), c.starts)
            << c.nickname.toStdString() << c.focused << c.photo << c.nudged << c.timer;
    }
}

// The rule compares the current name and focus with the previous ones. Any change cancels the
// running pause, and a new pause starts only if the field is focused and the name complete. When
// nothing changed both flags stay false, so a notification about some other field does not prolong
// a pause already under way.
TEST(IdentityTourRules, TheSettleTimerFollowsTypingAndFocus) {
    struct Case {
        const char *what;
        QString name;
        bool focused;
        QString lastName;
        bool wasFocused;
        NameActivity activity;
    };
    const Case cases[] = {
        {"focus lost", "Adam", false, "Adam", true, {.cancelSettle = true, .startSettle = false}},
        {"typed, complete", "Adam", true, "Ada", true, {.cancelSettle = true, .startSettle = true}},
        {"typed, short", "Ada", true, "Ad", true, {.cancelSettle = true, .startSettle = false}},
        {"focus gained, complete", "Adam", true, "Adam", false, {.cancelSettle = true, .startSettle = true}},
        {"nothing new", "Adam", true, "Adam", true, {.cancelSettle = false, .startSettle = false}},
    };
    for (const Case &c : cases) {
        const NameActivity got = nameActivity(c.name, c.focused, c.lastName, c.wasFocused);
        EXPECT_EQ(got.cancelSettle, c.activity.cancelSettle) << c.what;
        EXPECT_EQ(got.startSettle, c.activity.startSettle) << c.what;
    }
}

TEST(IdentityTourRules, TheTransitionMascotSpinsFromTheAvatarIntoTheMiddle) {
    const QSizeF screen(1000, 800);
    const QPointF avatar(500, 200);
    const QPointF middle(500, 400);
    struct Case {
        double v;
        // Without an avatar position the flight starts at a fallback point: (500, 256) on the 1000
        // by 800 screen, centred and 0.32 of the way down.
        std::optional<QPointF> avatar;
        QPointF position;
        double scale, opacity;
        bool visible;
    };
    // A null position or a negative scale marks a value the row leaves unchecked, as at 0.04,
    // where only opacity and visibility matter. Visibility needs both opacity and scale: at 0.0
    // the scale is 1 but the opacity 0, and at 0.6 the opacity is still 1/6 but the scale has
    // reached 0, so both poses count as hidden.
    const Case cases[] = {
        {0.0, avatar, avatar, 1.0, 0.0, false},       {0.04, avatar, QPointF(), -1, 0.5, true},
        {0.6, avatar, middle, 0.0, 1.0 / 6, false},   {0.0, std::nullopt, QPointF(500, 256), 1.0, 0.0, false},
        {1.0, std::nullopt, middle, 0.0, 0.0, false},
    };
    for (const Case &c : cases) {
        const TransitionMascotPose pose = transitionMascotPose(c.v, c.avatar, screen);
        if (!c.position.isNull()) {
            EXPECT_NEAR(pose.position.x(), c.position.x(), 1e-6) << c.v;
            EXPECT_NEAR(pose.position.y(), c.position.y(), 1e-6) << c.v;
        }
        if (c.scale >= 0) EXPECT_NEAR(pose.scale, c.scale, 1e-6) << c.v;
        EXPECT_NEAR(pose.opacity, c.opacity, 1e-6) << c.v;
        EXPECT_EQ(pose.visible(), c.visible) << c.v;
    }
    // Half-way through the flight it is smaller, turned and looking ahead.
    const TransitionMascotPose mid = transitionMascotPose(0.3, avatar, screen);
    EXPECT_GT(mid.scale, 0.0);
    EXPECT_LT(mid.scale, 1.0);
    EXPECT_GT(mid.rotation, 0.0);
    EXPECT_GT(mid.gaze.y(), 0.0);
    EXPECT_LE(mid.gaze.y(), 1.0);
}

// Gives each test a shown screen with the tour switched on and the intro still open. Most tests
// call skipIntro() first, because the pointer does not exist until the intro is done.
class IdentityTour : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test may have left in the static state. The tour must be active
        // before the screen is built, since a screen built without it gets no director.
        tutorial::Tutorial::end();
        tutorial::Tutorial::setTourActive(true);
        IdentityScreenPorts ports;
        ports.form = test::fakePorts(server);
        ports.enterDashboard = [this](QWidget *, const Identity &, const std::optional<QString> &) { ++entered; };
        screen = std::make_unique<IdentityScreen>(ports);
        screen->resize(1280, 720);
        screen->show();
        // The field can only report keyboard focus while its window is the active one, and the
        // settle tests depend on hasFocus().
        QApplication::setActiveWindow(screen.get());
        field = screen->findChild<QLineEdit *>(QStringLiteral("identityNicknameField"));
    }
    void TearDown() override {
        screen.reset();
        // No event loop is running here, so objects handed to deleteLater() are destroyed
        // explicitly, before the tutorial state is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        tutorial::Tutorial::end();
    }

    // Null without a tour and again once this part was skipped, so it is looked up afresh on each
    // use instead of being stored.
    IdentityTutorialDirector *director() const { return screen->tourDirector(); }
    // Delivers the controller's pending notifications at once. Call it after changing the form and
    // before reading the director, which otherwise may still show the earlier state.
    void turn() { screen->controller()->flushNotifications(); }
    // A failed ASSERT in here returns from this helper only; the calling test carries on.
    void skipIntro() {
        ASSERT_TRUE(director() && director()->intro());
        QWidget *skip = director()->intro()->skipButton();
        ASSERT_TRUE(skip);
        QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
        ASSERT_TRUE(director()->introDone());
    }
    void type(const QString &text) {
        field->setFocus();
        QTest::keyClicks(field, text);
        turn();
    }
    QScrollBar *scrollBar() const {
        return screen->findChild<QScrollArea *>(QStringLiteral("identityFormScroll"))->verticalScrollBar();
    }

    // Declared before the screen, so the fake clock exists before any timer of the screen and is
    // destroyed after it.
    cv::test::FakeTime time;
    std::shared_ptr<test::FakeServer> server = std::make_shared<test::FakeServer>();
    std::unique_ptr<IdentityScreen> screen;
    // Borrowed from the screen and dangling as soon as the screen is reset.
    QLineEdit *field = nullptr;
    int entered = 0;
};

TEST_F(IdentityTour, WithoutTheTourTheFormHasNoDirector) {
    // SetUp has already built a screen with the tour on, so both are undone before a second, plain
    // screen is made. TearDown copes with the empty pointer.
    screen.reset();
    tutorial::Tutorial::end();
    IdentityScreenPorts ports;
    ports.form = test::fakePorts(server);
    IdentityScreen plain(ports);
    EXPECT_FALSE(plain.tourDirector());
}

TEST_F(IdentityTour, TheIntroComesFirstThenThePointerShowsTheName) {
    ASSERT_TRUE(director());
    EXPECT_TRUE(director()->intro());
    EXPECT_FALSE(director()->pointer());
    EXPECT_FALSE(tutorial::Tutorial::shouldShow(tutorial::kIdentity)) << "spent as it showed";
    skipIntro();
    ASSERT_TRUE(director()->pointer());
    EXPECT_EQ(director()->coachTarget(), "name");
    EXPECT_EQ(director()->mood(), MascotState::talking);
}

TEST_F(IdentityTour, ACompleteNicknameSettlesAfterAPauseAShortOneKeepsTheField) {
    skipIntro();
    type(QStringLiteral("Ada"));
    EXPECT_EQ(director()->mood(), MascotState::thinking);
    time.advance(IdentityTutorialDirector::kSettleMs + 100);
    EXPECT_TRUE(field->hasFocus()) << "three letters are not a nickname yet";
    EXPECT_EQ(director()->coachTarget(), "name");

    // "Adam" is now complete and its pause begins. It is left 100 ms short, the "s" starts it
    // over, and again 100 ms are missing, so the field keeps focus although almost two full pauses
    // have gone by. The last 200 ms end 100 ms past the restarted pause.
    QTest::keyClicks(field, QStringLiteral("m"));
    time.advance(IdentityTutorialDirector::kSettleMs - 100);
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClicks(field, QStringLiteral("s")); // typing restarts the pause
    time.advance(IdentityTutorialDirector::kSettleMs - 100);
    EXPECT_TRUE(field->hasFocus());
    time.advance(200);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(director()->coachTarget(), "avatar");
    EXPECT_EQ(director()->mood(), MascotState::sad);
}

TEST_F(IdentityTour, WithoutAPhotoTheNudgeMovesOnAfterSixSecondsAPhotoAtOnce) {
    skipIntro();
    type(QStringLiteral("Adams"));
    // Dropping the focus by hand skips the settle pause, so only the photo timer is measured from
    // here on.
    field->clearFocus();
    turn();
    EXPECT_EQ(director()->coachTarget(), "avatar");
    time.advance(IdentityTutorialDirector::kPhotoNudgeMs - 100);
    EXPECT_EQ(director()->coachTarget(), "avatar");
    time.advance(200);
    EXPECT_TRUE(director()->nudged());
    EXPECT_EQ(director()->coachTarget(), "zemi");
    EXPECT_EQ(director()->mood(), MascotState::talking);
}

TEST_F(IdentityTour, ChoosingAPhotoMovesThePointerOnAtOnce) {
    skipIntro();
    type(QStringLiteral("Adams"));
    field->clearFocus();
    turn();
    ASSERT_EQ(director()->coachTarget(), "avatar");
    QTemporaryFile photo;
    ASSERT_TRUE(photo.open());
    server->nextPick = {photo.fileName()};
    cv::test::runTask(screen->controller()->pickImages());
    turn();
    EXPECT_EQ(director()->coachTarget(), "zemi");
    // Shows that the photo itself moved the pointer, not the timer that would reach the same
    // target later.
    EXPECT_FALSE(director()->nudged());
}

TEST_F(IdentityTour, RefocusingTheNameBringsThePointerBackAndLetsGoAgain) {
    skipIntro();
    type(QStringLiteral("Adams"));
    time.advance(IdentityTutorialDirector::kSettleMs + 100);
    ASSERT_FALSE(field->hasFocus());
    // The text stays as it was; gaining focus with a complete name is enough to start a new pause.
    field->setFocus();
    turn();
    EXPECT_EQ(director()->coachTarget(), "name");
    EXPECT_EQ(director()->mood(), MascotState::thinking);
    time.advance(IdentityTutorialDirector::kSettleMs + 100);
    EXPECT_FALSE(field->hasFocus()) << "a complete nickname lets go without typing";
}

TEST_F(IdentityTour, TheFormScrollsOnlyWhenTheTargetChanges) {
    skipIntro();
    type(QStringLiteral("Adams"));
    // Two separate waits, because the photo timer cannot start before the settle pause has taken
    // the focus away. A third wait below lets the scroll animation finish.
    time.advance(IdentityTutorialDirector::kSettleMs + 100);
    time.advance(IdentityTutorialDirector::kPhotoNudgeMs + 100);
    ASSERT_EQ(director()->coachTarget(), "zemi");
    time.advance(IdentityTutorialDirector::kScrollMs + 100);
    QScrollBar *bar = scrollBar();
    // With nothing to scroll the bar stays at 0 whatever the director does, and the checks below
    // would say nothing.
    if (bar->maximum() == 0) GTEST_SKIP() << "the whole form fits";
    const int scrolled = bar->value();
    EXPECT_GT(scrolled, 0) << "the zemi selector brought into view";
    // The user scrolls back; edits that keep the target keep the scroll.
    bar->setValue(0);
    // Changes the form but leaves the target at "zemi", so the bar must stay at 0. The zemi choice
    // further down moves the target to "gender" and must scroll again.
    screen->controller()->setDuration(QStringLiteral("ONE_NIGHT"));
    turn();
    time.advance(IdentityTutorialDirector::kScrollMs + 100);
    EXPECT_EQ(bar->value(), 0);
    screen->controller()->toggleZemi(ZemiType::talk);
    turn();
    ASSERT_EQ(director()->coachTarget(), "gender");
    time.advance(IdentityTutorialDirector::kScrollMs + 100);
    EXPECT_GT(bar->value(), 0);
}

TEST_F(IdentityTour, SkippingThePointerEndsThisPartButNotTheTour) {
    skipIntro();
    // Both clicks go to the same button, so it has to outlive the first one. Afterwards the
    // director is gone, yet the tour goes on and the dashboard part is still due.
    QWidget *skip = director()->pointer()->skipButton();
    ASSERT_TRUE(skip);
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    QTest::mouseClick(skip, Qt::LeftButton, {}, skip->rect().center());
    EXPECT_FALSE(screen->tutorialScope()->active());
    EXPECT_FALSE(director());
    EXPECT_TRUE(tutorial::Tutorial::tourActive());
    EXPECT_TRUE(tutorial::Tutorial::shouldShow(tutorial::kDashboard));
}

TEST_F(IdentityTour, TheMascotSpinsIntoTheImplosionWhileTheDashboardOpens) {
    skipIntro();
    // The answer has to be in place before the submit, which asks the fake server for it.
    server->createAnswer = test::sampleIdentity();
    test::fillValidForm(*screen->controller());
    turn();
    screen->handleSubmit();
    turn();
    ASSERT_TRUE(screen->isTransitioning());
    EXPECT_FALSE(director()->pointer());
    time.advance(IdentityScreen::kTransitionMs / 4);
    const TransitionMascotPose pose = director()->transitionPose();
    EXPECT_TRUE(pose.visible());
    EXPECT_LT(pose.scale, 1.0);
    // Grabs the director's own widget, so the opaque pixel can only come from the mascot, and the
    // clear corner shows that the overlay paints no background.
    const QImage drawn = director()->grab().toImage();
    EXPECT_GT(drawn.pixelColor(pose.position.toPoint()).alpha(), 0) << "the mascot is drawn where it flies";
    EXPECT_EQ(drawn.pixelColor(5, 5).alpha(), 0) << "and nothing else";
    // With the quarter already spent this runs past the end of the transition, and the dashboard
    // must have been entered exactly once.
    time.advance(IdentityScreen::kTransitionMs);
    EXPECT_EQ(entered, 1);
}

} // namespace
} // namespace cv::identity
