// A tile's swipe from press to release: when it starts, where the card
// follows, and whether the release decides it, on a manual clock.

#include <gtest/gtest.h>

#include <vector>

#include "support/fake_time.h"
#include "ui/kit/swipe_tracker.h"

namespace cv::ui {
namespace {

// The chat list's rules (the defaults) and the Safespace list's: beyond 6 px,
// however far down.
const SwipeRules kMostlySideways{};
const SwipeRules kAnyDirection{.startsAtDistance = false, .needsMostlySideways = false};

// Times are relative: afterMs passes on the clock before the pointer gets to at.
struct Step {
    qint64 afterMs;
    QPointF at;
};

struct Case {
    const char *name;
    SwipeRules rules;
    std::vector<Step> moves; // from a press at (0, 0)
    qint64 restMs;           // before the release
    SwipeEnd expected;
};

// A release decides when the offset is past 80 px to either side or the speed is past 350 px/s,
// both strictly; a rest of more than 100 ms before the release makes the speed 0. So 81 px after a
// 300 ms rest decides, and 35 px in 100 ms does not.
TEST(SwipeTrackerTest, ReleasesDecideByDistanceOrSpeed) {
    // Velocity is px per second over the last step that took time. The first swiping step counts
    // from the press: (2, 20) then (30, 20) at 50 ms each gives 30 px in 100 ms, so 300. The
    // offset is held to 110 px but the speed is not: 300 px in 10 ms gives 30000, and 50 px back
    // over 200 ms then gives 110 - 50 = 60 and -250.
    const std::vector<Case> cases = {
        {"a small move stays a tap", kMostlySideways, {{100, {5, 0}}}, 0, {false, 0, 0, false}},
        {"exactly the start distance starts", kMostlySideways, {{100, {6, 0}}}, 0, {true, 6, 60, false}},
        {"beyond only: exactly the start distance does not", kAnyDirection, {{100, {6, 0}}}, 0, {false, 0, 0, false}},
        {"beyond only: a little more does", kAnyDirection, {{100, {6.5, 0}}}, 0, {true, 6.5, 65, false}},
        {"more down than sideways stays a press", kMostlySideways, {{100, {10, 20}}}, 0, {false, 0, 0, false}},
        {"as much down as sideways stays a press", kMostlySideways, {{100, {10, 10}}}, 0, {false, 0, 0, false}},
        {"any direction: down does not hold it", kAnyDirection, {{100, {10, 20}}}, 0, {true, 10, 100, false}},
        {"down first, sideways later", kMostlySideways, {{50, {2, 20}}, {50, {30, 20}}}, 0, {true, 30, 300, false}},
        {"81 px slowly", kMostlySideways, {{400, {40, 0}}, {400, {81, 0}}}, 300, {true, 81, 0, true}},
        {"81 px left slowly", kMostlySideways, {{400, {-40, 0}}, {400, {-81, 0}}}, 300, {true, -81, 0, true}},
        {"80 px is not past it", kMostlySideways, {{400, {40, 0}}, {400, {80, 0}}}, 300, {true, 80, 0, false}},
        {"a flick", kMostlySideways, {{10, {20, 0}}, {10, {40, 0}}}, 0, {true, 40, 2000, true}},
        {"a flick to the left", kAnyDirection, {{10, {-20, 0}}, {10, {-40, 0}}}, 0, {true, -40, -2000, true}},
        {"the last step's speed counts", kMostlySideways, {{10, {30, 0}}, {200, {40, 0}}}, 0, {true, 40, 50, false}},
        {"just at the speed is not past it", kMostlySideways, {{100, {35, 0}}}, 0, {true, 35, 350, false}},
        {"a rest of 100 ms keeps the speed", kMostlySideways, {{10, {40, 0}}}, 100, {true, 40, 4000, true}},
        {"a longer rest leaves no speed", kMostlySideways, {{10, {40, 0}}}, 101, {true, 40, 0, false}},
        {"a step without time keeps the speed before it",
         kMostlySideways,
         {{10, {20, 0}}, {0, {30, 0}}},
         0,
         {true, 30, 2000, true}},
        {"the offset stops at the limit", kMostlySideways, {{10, {300, 0}}}, 0, {true, 110, 30000, true}},
        {"and comes back from it at once",
         kMostlySideways,
         {{10, {300, 0}}, {200, {250, 0}}},
         0,
         {true, 60, -250, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cv::test::FakeTime time;
        SwipeTracker swipe(c.rules);
        swipe.press({0, 0});
        for (const Step &step : c.moves) {
            // The tracker is given no times, so the clock has to move before the pointer for the
            // step to have a duration.
            time.advance(step.afterMs);
            swipe.move(step.at);
        }
        time.advance(c.restMs);
        // The end carries the offset the card had; the tracker's own offset is already 0
        // afterwards.
        const std::optional<SwipeEnd> end = swipe.release();
        // Stops the test here, as the lines below read through the optional.
        ASSERT_TRUE(end);
        EXPECT_EQ(end->swiped, c.expected.swiped);
        EXPECT_DOUBLE_EQ(end->offset, c.expected.offset);
        EXPECT_DOUBLE_EQ(end->velocity, c.expected.velocity);
        EXPECT_EQ(end->decided, c.expected.decided);
        EXPECT_EQ(swipe.offset(), 0) << "springs back";
        EXPECT_FALSE(swipe.pressed());
    }
}

// move returns how far the card goes in this step, not its position: 0, 10, 0 and -15 add up to
// the offset of -5.
TEST(SwipeTrackerTest, StepsFollowThePointerFromThePress) {
    cv::test::FakeTime time;
    SwipeTracker swipe;
    EXPECT_EQ(swipe.move({50, 0}), 0) << "no press";
    EXPECT_FALSE(swipe.release()) << "no press, no end";
    swipe.press({100, 10});
    time.advance(16);
    EXPECT_EQ(swipe.move({104, 10}), 0) << "not yet a swipe";
    EXPECT_EQ(swipe.move({110, 10}), 10) << "the first step counts from the press";
    EXPECT_TRUE(swipe.swiping());
    EXPECT_EQ(swipe.move({110, 80}), 0) << "once started, down moves nothing";
    EXPECT_EQ(swipe.move({95, 80}), -15);
    EXPECT_EQ(swipe.offset(), -5);
}

TEST(SwipeTrackerTest, CancelDropsThePressWithoutAnEnd) {
    cv::test::FakeTime time;
    SwipeTracker swipe;
    swipe.press({0, 0});
    EXPECT_FALSE(swipe.cancel()) << "a press alone was no swipe";
    EXPECT_FALSE(swipe.release());

    swipe.press({0, 0});
    time.advance(10);
    // 90 px in 10 ms would decide by distance and by speed, so only the cancel can keep the
    // release from reporting an end.
    swipe.move({90, 0});
    EXPECT_TRUE(swipe.cancel());
    EXPECT_EQ(swipe.offset(), 0);
    EXPECT_FALSE(swipe.pressed());
    EXPECT_FALSE(swipe.release()) << "a cancelled swipe never ends";
    EXPECT_EQ(swipe.move({120, 0}), 0);
}

} // namespace
} // namespace cv::ui
