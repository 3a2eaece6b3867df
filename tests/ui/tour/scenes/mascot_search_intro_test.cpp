// The search intro's two lines, its taps and its single end.

#include <gtest/gtest.h>

#include "scene_test_host.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_search_intro.h"
#include "ui/tour/scenes/mascot_skip_button.h"

namespace cv::ui {
namespace {

using test::keyOf;
using test::SceneTestHost;

// The fixture opens the intro over one counting button and lets manual time or clicks move it
// through its two lines. Running out, tapping through and skipping all report to the same
// callback, so done must stay at 1 however these are combined.
class SearchIntroTest : public ::testing::Test {
protected:
    SearchIntroTest() { rest = host.addButton(QRect(540, 200, 200, 40)); }

    MascotSearchIntro *open(AnchorKey restKey) {
        intro = new MascotSearchIntro(
            QColor(0xff7043), std::move(restKey), [this] { ++done; }, host.window());
        host.show();
        intro->show();
        host.advance(16);
        return intro;
    }

    SceneTestHost host;
    test::CountingButton *rest = nullptr;
    MascotSearchIntro *intro = nullptr;
    int done = 0;
};

TEST_F(SearchIntroTest, BeatsRunOutByThemselvesAndEndOnce) {
    open(keyOf(rest->button));
    EXPECT_EQ(intro->bubble()->text(), "This is where you create your identity.");
    EXPECT_EQ(intro->mascot()->params().state, MascotState::happy);
    // Enough for the first line to run out, which changes text and state together. The second line
    // then needs up to 2900 ms more.
    host.advance(2400);
    EXPECT_EQ(intro->beatIndex(), 1);
    EXPECT_EQ(intro->bubble()->text(), "It self-destructs after 12 hours, no traces left.");
    EXPECT_EQ(intro->mascot()->params().state, MascotState::talking);
    host.advance(2900);
    EXPECT_EQ(done, 1);
    host.advance(10000);
    EXPECT_EQ(done, 1);
}

TEST_F(SearchIntroTest, TapAdvancesAtOnceEvenDuringTheFlyIn) {
    open(keyOf(rest->button));
    // One frame after opening the mascot is still flying in, and the tap must not wait for it to
    // land.
    EXPECT_LT(intro->flyInValue(), 1.0);
    host.clickAt(QPoint(100, 600));
    EXPECT_EQ(intro->beatIndex(), 1);
    // The new line gets its full time.
    host.advance(2800);
    EXPECT_EQ(done, 0);
    // The first tap ends the intro on its last line, and the second must not report again.
    host.clickAt(QPoint(100, 600));
    host.clickAt(QPoint(100, 600));
    EXPECT_EQ(done, 1);
}

TEST_F(SearchIntroTest, SkipEndsOnceAlsoWhenTheLastTimerWouldFire) {
    open(keyOf(rest->button));
    host.advance(2400);
    host.clickAt(intro->skipButton()->geometry().center());
    EXPECT_EQ(done, 1);
    // Longer than the second line's time, so a timer left running after the skip would raise done
    // to 2.
    host.advance(5000);
    host.clickAt(intro->skipButton()->geometry().center());
    EXPECT_EQ(done, 1);
}

TEST_F(SearchIntroTest, LandsAboveTheRestControlAndSwallowsClicks) {
    open(keyOf(rest->button));
    // Lets the fly-in finish. The mascot is then centred on the control's centre (640, 220), with
    // its top left 60 px less each way.
    host.advance(1100);
    EXPECT_EQ(intro->restPoint(), QPointF(640, 220));
    EXPECT_EQ(intro->mascot()->pos(), QPoint(580, 160));
    EXPECT_EQ(intro->bubble()->y(), 220 + 64);
    EXPECT_EQ(intro->bubble()->x(), (1280 - 320) / 2);
    host.clickAt(rest->button->geometry().center());
    EXPECT_EQ(rest->clicks, 0);
}

TEST_F(SearchIntroTest, MissingRestControlFallsBackHighInTheMiddle) {
    open(keyOf(nullptr));
    host.advance(1100);
    EXPECT_EQ(intro->restPoint(), QPointF(640, 0.32 * 720));
    // The lines keep their timing without a control, so the intro still ends by itself.
    host.advance(2400 + 2900);
    EXPECT_EQ(done, 1);
}

} // namespace
} // namespace cv::ui
