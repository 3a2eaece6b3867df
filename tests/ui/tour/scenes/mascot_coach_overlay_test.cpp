// The coach overlay driven by clicks and the manual clock.

#include <gtest/gtest.h>

#include "scene_test_host.h"
#include "ui/runtime/styled_text.h"
#include "ui/tour/scenes/coach_progress_footer.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_coach_overlay.h"
#include "ui/tour/scenes/mascot_skip_button.h"

namespace cv::ui {
namespace {

using test::keyOf;
using test::SceneTestHost;

// The fixture puts two click-counting buttons in a host window, lays the overlay over them and
// drives it with synthetic clicks and manual time. Animations advance when a test calls
// host.advance, so a check right after a click sees a transition at its start, and one after a
// long enough advance sees it settled. The two callbacks just count, which lets a test tell a
// single end from a repeated one.
class CoachOverlayTest : public ::testing::Test {
protected:
    CoachOverlayTest() {
        target = host.addButton(QRect(500, 400, 200, 60));
        slot = host.addButton(QRect(600, 250, 80, 80));
    }

    // Replaces the overlay pointer without deleting an earlier overlay, so a test that opens
    // several in one window has to delete the old one between calls.
    MascotCoachOverlay *open(std::vector<MascotCoachStep> steps, bool tapAnywhere = false) {
        overlay = new MascotCoachOverlay(
            std::move(steps), QColor(0x7c4dff), keyOf(slot->button), [this] { ++completed; }, [this] { ++skipped; },
            tapAnywhere, host.window());
        host.show();
        overlay->show();
        host.advance(32); // first frame: slot and target measured
        return overlay;
    }

    // Leaves targetKey unset, which makes this a step that any tap moves past. about() builds on
    // it and adds the key, so a target step has the talking state too.
    MascotCoachStep talk(QString text = QStringLiteral("Hello")) {
        MascotCoachStep step;
        step.state = MascotState::talking;
        step.text = std::move(text);
        return step;
    }
    MascotCoachStep about(QWidget *control, QString text = QStringLiteral("This one")) {
        MascotCoachStep step = talk(std::move(text));
        step.targetKey = keyOf(control);
        return step;
    }

    void clickAt(QPoint pos) { host.clickAt(pos); }
    // Lies left of and below both fixture buttons, so a click here hits neither the target nor the
    // slot.
    QPoint dimmedArea() const { return QPoint(60, 650); }
    // Looked up at the time of the call, because a step change replaces the bubble and its place
    // may differ.
    QPoint bubbleCentre() const { return overlay->bubble()->geometry().center(); }

    SceneTestHost host;
    test::CountingButton *target = nullptr;
    test::CountingButton *slot = nullptr;
    MascotCoachOverlay *overlay = nullptr;
    int completed = 0;
    int skipped = 0;
};

// A tap on the dimmed area and one on the bubble count alike. The tap on the last step completes
// the coach and leaves the index at 1 instead of moving it past the end.
TEST_F(CoachOverlayTest, TalkingStepsAdvanceOnAnyTapAndCompleteOnce) {
    open({talk("one"), talk("two")});
    EXPECT_EQ(overlay->currentIndex(), 0);
    EXPECT_EQ(overlay->bubble()->text(), "one");
    clickAt(dimmedArea());
    EXPECT_EQ(overlay->currentIndex(), 1);
    EXPECT_EQ(overlay->bubble()->text(), "two");
    clickAt(bubbleCentre());
    EXPECT_EQ(completed, 1);
    // Further taps before the director replaces the coach end nothing twice.
    for (int i = 0; i < 4; ++i)
        clickAt(i % 2 ? dimmedArea() : bubbleCentre());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(overlay->currentIndex(), 1);
    EXPECT_EQ(skipped, 0);
}

TEST_F(CoachOverlayTest, TalkingStepStandsOnTheSlot) {
    open({talk()});
    ASSERT_TRUE(overlay->slotCentre());
    // The slot starts at (600, 250) and is 80 wide and high, so its centre is 600 + 40 and 250 +
    // 40.
    EXPECT_EQ(*overlay->slotCentre(), QPointF(640, 290));
    EXPECT_TRUE(overlay->mascot()->isVisible());
    // Gives the mascot time to settle before its position is compared exactly. Its top left then
    // lies 75 px left of and above the slot centre, at (565, 215).
    host.advance(900);
    EXPECT_EQ(overlay->mascot()->pos(), QPoint(640 - 75, 290 - 75));
}

TEST_F(CoachOverlayTest, StepWithTargetWaitsForATapOnTheTarget) {
    open({about(target->button), talk("after")});
    // Stops the test before an empty optional is dereferenced below. The measured rectangle is the
    // button's own, without the margin that the tap area adds.
    ASSERT_TRUE(overlay->targetRect());
    EXPECT_EQ(*overlay->targetRect(), QRectF(500, 400, 200, 60));
    clickAt(dimmedArea());
    clickAt(bubbleCentre());
    EXPECT_EQ(overlay->currentIndex(), 0);
    // The edge of the grown tap area still counts; the control itself never
    // gets the click.
    clickAt(QPoint(500 - 7, 400 - 7));
    EXPECT_EQ(overlay->currentIndex(), 1);
    EXPECT_EQ(target->clicks, 0);
}

TEST_F(CoachOverlayTest, SwallowsEveryClickMeantForTheScreen) {
    open({talk()});
    clickAt(target->button->geometry().center());
    clickAt(slot->button->geometry().center());
    EXPECT_EQ(target->clicks, 0);
    EXPECT_EQ(slot->clicks, 0);
}

TEST_F(CoachOverlayTest, KeysNeverReachTheScreenBeneath) {
    auto *edit = new QLineEdit(host.window());
    edit->setGeometry(100, 100, 200, 30);
    host.show();
    edit->setFocus();
    // The line edit already has focus when the overlay opens, so the overlay has to take the keys
    // away from it. The tab comes last in the typed text so that a focus change could not keep the
    // letters out of the edit.
    open({talk()});
    host.type(QStringLiteral("abc\t"));
    EXPECT_EQ(edit->text(), QString());
}

// Neither click touches the target, so it is the flag alone that lets these two target steps
// advance and complete.
TEST_F(CoachOverlayTest, TapAnywhereAdvancesAlsoOnTargetSteps) {
    open({about(target->button), about(target->button)}, /*tapAnywhere=*/true);
    clickAt(dimmedArea());
    EXPECT_EQ(overlay->currentIndex(), 1);
    clickAt(bubbleCentre());
    EXPECT_EQ(completed, 1);
}

// The table crosses two independent rules: dots need more than one step, and the hint needs a tap
// anywhere to move on, either because the step has no target or because tapAnywhere is set. The
// footer exists when at least one of them applies, so a single target step without the flag has
// none.
TEST_F(CoachOverlayTest, FooterShowsDotsForSeveralStepsAndTheHintWhenAnyTapMovesOn) {
    struct Case {
        const char *what;
        int steps;
        bool withTarget;
        bool tapAnywhere;
        bool footer, dots, hint;
    };
    const Case cases[] = {
        {"one talking step: hint only", 1, false, false, true, false, true},
        {"one target step: no footer", 1, true, false, false, false, false},
        {"one target step, tap anywhere: hint", 1, true, true, true, false, true},
        {"two target steps: dots only", 2, true, false, true, true, false},
        {"three talking steps: both", 3, false, false, true, true, true},
    };
    for (const Case &c : cases) {
        std::vector<MascotCoachStep> steps;
        for (int i = 0; i < c.steps; ++i)
            steps.push_back(c.withTarget ? about(target->button) : talk());
        open(std::move(steps), c.tapAnywhere);
        auto *footer = qobject_cast<CoachProgressFooter *>(overlay->bubble()->footer());
        EXPECT_EQ(footer != nullptr, c.footer) << c.what;
        if (footer) {
            EXPECT_EQ(footer->dots() != nullptr, c.dots) << c.what;
            EXPECT_EQ(footer->showsHint(), c.hint) << c.what;
            if (footer->dots()) EXPECT_EQ(footer->dots()->count(), c.steps) << c.what;
        }
        // The next round opens another overlay in the same window, and one left behind would lie
        // there with it.
        delete overlay;
    }
}

TEST_F(CoachOverlayTest, StepDotsSlideTheLongDotToTheNewStep) {
    open({talk(), talk(), talk()});
    clickAt(dimmedArea());
    // Fetched after the click, since the footer belongs to the bubble of the current step.
    auto *footer = qobject_cast<CoachProgressFooter *>(overlay->bubble()->footer());
    ASSERT_TRUE(footer && footer->dots());
    // No time has passed since the click, so the long dot is still at step 0. The 300 ms that
    // follow let the two widths change places.
    EXPECT_DOUBLE_EQ(footer->dots()->dotWidth(0), StepDots::kCurrentWidth);
    host.advance(300);
    EXPECT_DOUBLE_EQ(footer->dots()->dotWidth(0), StepDots::kDot);
    EXPECT_DOUBLE_EQ(footer->dots()->dotWidth(1), StepDots::kCurrentWidth);
}

TEST_F(CoachOverlayTest, NewStepCrossFadesTheBubble) {
    open({talk("one"), talk("two")});
    // Taken before the click, because afterwards bubble() returns the new step's bubble.
    MascotBubble *first = overlay->bubble();
    clickAt(dimmedArea());
    QPointer<MascotBubble> old(first);
    EXPECT_LT(overlay->bubble()->opacity(), 1.0);
    host.advance(400);
    EXPECT_DOUBLE_EQ(overlay->bubble()->opacity(), 1.0);
    // An object released with deleteLater lives until its DeferredDelete event is delivered.
    // Sending those events here makes the check independent of a running event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
}

TEST_F(CoachOverlayTest, SkipCallsOnSkipOnceAndEndsTheCoach) {
    open({talk(), talk()});
    // Kept as a point so that the second click lands on the same spot whatever the first one did
    // to the button. The later tap on the dimmed area shows that a skipped coach neither advances
    // nor completes.
    const QPoint skip = overlay->skipButton()->geometry().center();
    EXPECT_GT(skip.x(), 1000);
    clickAt(skip);
    clickAt(skip);
    clickAt(dimmedArea());
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(overlay->currentIndex(), 0);
}

TEST_F(CoachOverlayTest, TargetNearTheTopRightMovesSkipToTheLeft) {
    auto *corner = host.addButton(QRect(1180, 50, 60, 30));
    open({talk(), about(corner->button)});
    EXPECT_FALSE(overlay->skipButton()->onLeft());
    clickAt(dimmedArea());
    // The new step's target is measured on a frame, so the button's side can be checked only after
    // time has moved.
    host.advance(32);
    EXPECT_TRUE(overlay->skipButton()->onLeft());
    EXPECT_LT(overlay->skipButton()->x(), 100);
}

// The mascot is centred on x 600, so its left edge is 600 - 75 = 525. For the low target it sits
// at 244, which with a height of 150 leaves 6 px above the target's top at 400. The high target
// ends at 140, so the mascot starts 6 px lower, at 146.
TEST_F(CoachOverlayTest, MascotAndBubbleGoAboveALowTargetAndBelowAHighOne) {
    auto *high = host.addButton(QRect(500, 100, 200, 40));
    open({about(target->button), about(high->button)}, true);
    host.advance(900);
    EXPECT_EQ(overlay->bubble()->tail(), BubbleTail::bottom);
    EXPECT_EQ(overlay->mascot()->pos(), QPoint(525, 244));
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge from which
    // the 6 px gap to the mascot is counted.
    EXPECT_EQ(overlay->bubble()->geometry().bottom() + 1, 244 - 6);
    EXPECT_EQ(overlay->mascot()->params().gaze, QPointF(0, 1));

    clickAt(dimmedArea());
    host.advance(900);
    EXPECT_EQ(overlay->bubble()->tail(), BubbleTail::top);
    EXPECT_EQ(overlay->mascot()->pos(), QPoint(525, 146));
    // Here the bubble hangs below the mascot: 150 px of height plus the 6 px gap.
    EXPECT_EQ(overlay->bubble()->y(), 146 + 156);
}

TEST_F(CoachOverlayTest, MascotGlidesToANewPlaceInsteadOfJumping) {
    auto *high = host.addButton(QRect(500, 100, 200, 40));
    open({about(target->button), about(high->button)}, true);
    host.advance(900);
    clickAt(dimmedArea());
    // At 400 ms the mascot must be strictly between the two resting places, 244 and 146. A jump
    // would already show 146.
    host.advance(400);
    const int midway = overlay->mascot()->y();
    EXPECT_GT(midway, 146);
    EXPECT_LT(midway, 244);
    host.advance(600);
    EXPECT_EQ(overlay->mascot()->y(), 146);
}

TEST_F(CoachOverlayTest, MissingAnchorsNeverBlockTheTour) {
    auto gone = keyOf(nullptr);
    MascotCoachStep lost = talk("lost");
    lost.targetKey = gone;
    // Built directly because open() passes the key of a real slot, and here both the slot and the
    // first step's target must resolve to no control.
    overlay = new MascotCoachOverlay(
        {lost, talk("next")}, QColor(0x7c4dff), keyOf(nullptr), [this] { ++completed; }, [this] { ++skipped; }, false,
        host.window());
    host.show();
    overlay->show();
    host.advance(32);
    // Without a slot the mascot still talks, from the default place.
    EXPECT_TRUE(overlay->mascot()->isVisible());
    EXPECT_TRUE(overlay->bubble()->isVisible());
    EXPECT_FALSE(overlay->effectiveRect());
    // tapAnywhere is false and the step has a key, yet the tap advances it: with no rectangle to
    // tap, waiting for the target would hold the user on this step.
    clickAt(dimmedArea());
    EXPECT_EQ(overlay->currentIndex(), 1);
}

TEST_F(CoachOverlayTest, BuiltBeforeTheScreenShowsItMeasuresOnceShown) {
    // No explicit show() here: Qt shows a child created before its parent is shown together with
    // that parent. Frames that pass earlier must not leave the anchors unmeasured for good.
    overlay = new MascotCoachOverlay(
        {about(target->button)}, QColor(0x7c4dff), keyOf(slot->button), [] {}, [] {}, false, host.window());
    host.advance(100); // frames while the window has never been shown
    host.show();
    host.advance(32);
    ASSERT_TRUE(overlay->slotCentre());
    ASSERT_TRUE(overlay->targetRect());
    EXPECT_EQ(*overlay->targetRect(), QRectF(500, 400, 200, 60));
}

TEST_F(CoachOverlayTest, ResizingRemeasuresAfterTheNextFrame) {
    open({about(target->button)});
    target->button->move(300, 500);
    host.window()->resize(1000, 700);
    // Delivers the pending resize so the overlay takes the window's new size. The target rectangle
    // is checked only after the next advance.
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->size(), QSize(1000, 700));
    host.advance(32);
    EXPECT_EQ(*overlay->targetRect(), QRectF(300, 500, 200, 60));
}

TEST_F(CoachOverlayTest, FlingCelebratesForOneAndAHalfSecondsRestartedByAnotherFling) {
    open({talk()});
    overlay->playFling();
    EXPECT_EQ(overlay->mascot()->params().state, MascotState::celebrating);
    host.advance(1000);
    overlay->playFling();
    // Now 2000 ms have passed since the first fling but only 1000 since the second, so celebrating
    // proves the restart. Another 600 brings the second to 1600, past its 1500, and the step's own
    // state returns.
    host.advance(1000);
    EXPECT_EQ(overlay->playEmotion(), MascotState::celebrating);
    host.advance(600);
    EXPECT_FALSE(overlay->playEmotion());
    EXPECT_EQ(overlay->mascot()->params().state, MascotState::talking);
}

} // namespace
} // namespace cv::ui
