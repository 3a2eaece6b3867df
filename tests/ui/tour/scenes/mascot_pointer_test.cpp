// The pointer following its target, letting the screen work beneath it.

#include <gtest/gtest.h>

#include "scene_test_host.h"
#include "ui/tour/scenes/mascot_pointer.h"
#include "ui/tour/scenes/mascot_skip_button.h"

namespace cv::ui {
namespace {

using test::keyOf;
using test::SceneTestHost;

// The fixture places a wide field and a square photo, opens the pointer on one of them and reads
// back its smoothed position after manual frames. The mascot's place follows from a resting point
// beside the target, which it glides towards as time advances. Clicks go through the host window,
// so the counters show whether the pointer caught them or let them through.
class PointerTest : public ::testing::Test {
protected:
    PointerTest() {
        field = host.addButton(QRect(400, 400, 400, 56));
        photo = host.addButton(QRect(100, 300, 100, 100));
    }

    // One advance of 16 ms is enough for a first layout, so a test can check the parked position
    // straight away. The happy state given here is the one the mascot returns to after a fling.
    MascotPointer *open(AnchorKey target, bool interactive = false, AnchorKey emergeFrom = nullptr) {
        pointer = new MascotPointer(
            std::move(target), QColor(0x26a69a), MascotState::happy, [this] { ++skipped; }, interactive,
            std::move(emergeFrom), host.window());
        host.show();
        pointer->show();
        host.advance(16);
        return pointer;
    }

    SceneTestHost host;
    test::CountingButton *field = nullptr;
    test::CountingButton *photo = nullptr;
    MascotPointer *pointer = nullptr;
    int skipped = 0;
};

TEST_F(PointerTest, ParksBesideItsTargetLookingAtIt) {
    open(keyOf(field->button));
    ASSERT_TRUE(pointer->layoutNow());
    // The field's centre is at x 600, and 600 - 60 gives 540. The mascot, 120 px high, ends at
    // 396, 4 px above the field's top at 400, and therefore looks down.
    EXPECT_EQ(pointer->smoothedPosition(), QPointF(540, 276));
    EXPECT_EQ(pointer->mascot()->pos(), QPoint(540, 276));
    EXPECT_EQ(pointer->mascot()->params().gaze, QPointF(0, 1));
    EXPECT_EQ(pointer->mascot()->params().state, MascotState::happy);
    EXPECT_TRUE(pointer->ringShown());
}

TEST_F(PointerTest, GlidesToANewTargetFromItsLastPlace) {
    open(keyOf(field->button));
    pointer->setTarget(keyOf(photo->button));
    pointer->setState(MascotState::thinking);
    // Rebuilds between frames move nothing; the glide runs on frames.
    EXPECT_EQ(pointer->smoothedPosition(), QPointF(540, 276));
    EXPECT_EQ(pointer->mascot()->params().state, MascotState::thinking);
    host.advance(100);
    const QPointF early = *pointer->smoothedPosition();
    EXPECT_LT(early.x(), 540);
    EXPECT_GT(early.x(), 210);
    // The photo is 100 by 100, and a target of that shape gets a round ring.
    EXPECT_TRUE(pointer->layoutNow()->circleRing);
    host.advance(1200);
    // A glide step covers a share of the distance left, so the position closes in on its goal
    // without having to hit it exactly; hence the half pixel of tolerance. The goal is 10 px right
    // of the photo, 200 + 10, and centred on it, 350 - 60.
    EXPECT_NEAR(pointer->smoothedPosition()->x(), 210, 0.5);
    EXPECT_NEAR(pointer->smoothedPosition()->y(), 290, 0.5);
}

TEST_F(PointerTest, FollowsItsTargetWhenTheTargetMoves) {
    open(keyOf(photo->button));
    photo->button->move(1000, 300); // more room on its left now
    host.advance(1200);
    // The mascot now parks on the left: 120 px of width and a 10 px gap before x 1000. It looks
    // right, towards the photo.
    EXPECT_NEAR(pointer->smoothedPosition()->x(), 1000 - 130, 0.5);
    EXPECT_EQ(pointer->mascot()->params().gaze, QPointF(1, 0));
}

TEST_F(PointerTest, TargetGoneLeavesOnlySkipAndResumesFromTheLastPlace) {
    open(keyOf(field->button));
    field->button->hide();
    host.advance(16);
    EXPECT_FALSE(pointer->ringShown());
    EXPECT_FALSE(pointer->mascot()->isVisible());
    EXPECT_TRUE(pointer->skipButton()->isVisible());
    // The field now ends at y 156, so the resting point lies 4 px below it, at 160. One step
    // covers a tenth of the way from 276, which gives 264.4.
    field->button->setGeometry(400, 100, 400, 56); // comes back elsewhere
    field->button->show();
    host.advance(16);
    // One glide step from the old place, not a jump.
    EXPECT_NEAR(pointer->smoothedPosition()->y(), 276 + (160 - 276) * 0.1, 1e-9);
    EXPECT_TRUE(pointer->mascot()->isVisible());
}

// Covers both an empty key and a key that resolves to no control. Either way there is no mascot to
// place, but the user can still leave through the skip button.
TEST_F(PointerTest, NullKeysNeverBreakIt) {
    open(nullptr);
    EXPECT_FALSE(pointer->layoutNow());
    EXPECT_TRUE(pointer->skipButton()->isVisible());
    pointer->setTarget(keyOf(nullptr));
    host.advance(16);
    EXPECT_FALSE(pointer->mascot()->isVisible());
    host.clickAt(pointer->skipButton()->geometry().center());
    EXPECT_EQ(skipped, 1);
}

TEST_F(PointerTest, ResizeJumpsToTheNewRestingPoint) {
    open(keyOf(photo->button));
    photo->button->move(1100, 300);
    host.window()->resize(900, 700);
    QCoreApplication::processEvents();
    // After a single frame a glide from x 210 would have come only a tenth of the way, to about
    // 266. Being at 772 already shows that a resize drops the smoothing.
    host.advance(16);
    // 1100 - 130 = 970, limited to 900 - 128.
    EXPECT_EQ(pointer->smoothedPosition(), QPointF(772, 290));
}

TEST_F(PointerTest, ClicksAndKeysReachTheScreenBeneath) {
    open(keyOf(field->button));
    host.clickAt(field->button->geometry().center());
    host.clickAt(photo->button->geometry().center());
    // Even under the mascot, when it is not interactive.
    const QPoint underMascot = pointer->mascot()->geometry().center();
    auto *beneath = host.addButton(QRect(underMascot - QPoint(10, 10), QSize(20, 20)));
    // A new child goes on top of its siblings, so without lower() the button would cover the
    // pointer and get the click whatever the pointer did.
    beneath->button->lower();
    host.clickAt(underMascot);
    EXPECT_EQ(field->clicks, 1);
    EXPECT_EQ(photo->clicks, 1);
    EXPECT_EQ(beneath->clicks, 1);
}

TEST_F(PointerTest, TypingReachesTheFocusedField) {
    auto *edit = new QLineEdit(host.window());
    edit->setGeometry(100, 100, 200, 30);
    host.show();
    // Focus is set before the pointer opens, so the text arrives only if showing the pointer
    // leaves the focus where it was.
    edit->setFocus();
    open(keyOf(edit));
    host.type(QStringLiteral("abc"));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
}

TEST_F(PointerTest, InteractiveMascotCatchesItsOwnClicks) {
    open(keyOf(field->button), /*interactive=*/true);
    const QPoint onMascot = pointer->mascot()->geometry().center();
    auto *beneath = host.addButton(QRect(onMascot - QPoint(10, 10), QSize(20, 20)));
    // Lowered beneath the mascot, as the click must meet the mascot first. The click on the field
    // afterwards shows that only the mascot's own area is caught, not the whole window.
    beneath->button->lower();
    host.clickAt(onMascot);
    EXPECT_EQ(beneath->clicks, 0);
    host.clickAt(field->button->geometry().center());
    EXPECT_EQ(field->clicks, 1);
}

TEST_F(PointerTest, SkipCallsOnSkipOnce) {
    open(keyOf(field->button));
    const QPoint skip = pointer->skipButton()->geometry().center();
    host.clickAt(skip);
    host.clickAt(skip);
    EXPECT_EQ(skipped, 1);
}

// The source's centre is (1020, 620), so the mascot starts near (960, 560). One frame is a small
// part of the 900 ms, which keeps the value below 0.1 and x above 900.
TEST_F(PointerTest, EmergesFromItsSourceAndHopsToTheTarget) {
    auto *source = host.addButton(QRect(1000, 600, 40, 40));
    open(keyOf(field->button), false, keyOf(source->button));
    // Starts at the source's centre less 60 and the emerge runs 900 ms.
    EXPECT_LT(pointer->emergeValue(), 0.1);
    EXPECT_GT(pointer->smoothedPosition()->x(), 900);
    host.advance(1000);
    EXPECT_DOUBLE_EQ(pointer->emergeValue(), 1.0);
    host.advance(1200);
    EXPECT_NEAR(pointer->smoothedPosition()->x(), 540, 0.5);
    EXPECT_NEAR(pointer->smoothedPosition()->y(), 276, 0.5);
}

TEST_F(PointerTest, WithoutASourceItShowsAtOnce) {
    open(keyOf(field->button));
    EXPECT_DOUBLE_EQ(pointer->emergeValue(), 1.0);
}

TEST_F(PointerTest, FlingCelebratesForOneAndAHalfSeconds) {
    open(keyOf(field->button), true);
    pointer->playFling();
    EXPECT_EQ(pointer->mascot()->params().state, MascotState::celebrating);
    host.advance(1000);
    pointer->playFling();
    // 2000 ms after the first fling, but only 1000 after the second, which restarted the 1500 ms.
    host.advance(1000);
    EXPECT_EQ(pointer->playEmotion(), MascotState::celebrating);
    host.advance(600);
    EXPECT_EQ(pointer->mascot()->params().state, MascotState::happy);
}

} // namespace
} // namespace cv::ui
