// Where the coach and the pointer put the mascot, the bubble and the skip
// button for a target and a screen.

#include <gtest/gtest.h>

#include "ui/tour/scenes/mascot_coach_layout.h"
#include "ui/tour/scenes/mascot_pointer_layout.h"
#include "ui/tour/scenes/mascot_search_intro.h"

namespace cv::ui {
namespace {

constexpr double kEps = 1e-9;
const QSizeF kScreen(1280, 720);

TEST(MascotCoachLayout, PlacesTheMascotForEachKindOfTarget) {
    struct Case {
        const char *what;
        std::optional<QRectF> rect;
        std::optional<QPointF> slot;
        QSizeF screen;
        double left, top;
        std::optional<QPointF> gaze;
        bool bubbleAbove;
    };
    // The mascot is 150 wide and high, and a slot gives its centre: 300 - 75 = 225. With a target
    // it is centred on it in x and stands 6 px off: 400 - 150 - 6 = 244 above, 160 + 6 = 166
    // below. Then left is held within 8 to 1122 and top within 40 to 570: a target at 1240 asks
    // for 1185 and gets 1122.
    const Case cases[] = {
        {"no target, slot known: stands on the slot", std::nullopt, QPointF(300, 400), kScreen, 225, 325, std::nullopt,
         false},
        {"no target, no slot yet: upper middle", std::nullopt, std::nullopt, kScreen, 565, 216, std::nullopt, false},
        {"target low enough: mascot above", QRectF(500, 400, 200, 60), std::nullopt, kScreen, 525, 244, QPointF(0, 1),
         true},
        {"top exactly 174 counts as low", QRectF(500, 174, 200, 60), std::nullopt, kScreen, 525, 40, QPointF(0, 1),
         true},
        {"target near the top: mascot below", QRectF(500, 100, 200, 60), std::nullopt, kScreen, 525, 166,
         QPointF(0, -1), false},
        {"left edge clamps to 8", QRectF(0, 100, 40, 40), std::nullopt, kScreen, 8, 146, QPointF(0, -1), false},
        {"right edge clamps to W - 158", QRectF(1240, 100, 40, 40), std::nullopt, kScreen, 1122, 146, QPointF(0, -1),
         false},
        {"bottom clamps to H - 150", QRectF(500, 20, 100, 680), std::nullopt, kScreen, 475, 570, QPointF(0, -1), false},
        {"top clamps to 40", QRectF(500, 180, 100, 20), std::nullopt, kScreen, 475, 40, QPointF(0, 1), true},
    };
    for (const Case &c : cases) {
        const MascotCoachLayout layout = mascotCoachLayout(c.rect, c.slot, c.screen);
        EXPECT_NEAR(layout.left, c.left, kEps) << c.what;
        EXPECT_NEAR(layout.top, c.top, kEps) << c.what;
        EXPECT_EQ(layout.gaze, c.gaze) << c.what;
        // The bubble goes above when the mascot stands above the target, so it lies on the side
        // away from the target.
        EXPECT_EQ(layout.bubbleAbove, c.bubbleAbove) << c.what;
        EXPECT_EQ(layout.size, 150) << c.what;
    }
}

TEST(MascotCoachLayout, BubbleStaysOnScreenWithItsTailOnTheMascot) {
    struct Case {
        const char *what;
        double mascotLeft;
        double screenWidth;
        double width, left, tailAlign;
    };
    // Width is the smaller of 320 and the screen less 48, and the bubble is centred on the mascot
    // as far as margins of 24 allow. The tail runs from -1 to 1 across it: for left 8 the mascot's
    // centre is at 83, 59 px into the bubble, so 2 * 59 / 320 - 1 = -0.63125. Beyond 0.82 on
    // either side it is held there.
    const Case cases[] = {
        {"centred under the mascot", 565, 1280, 320, 480, 0},
        {"pushed in from the left edge", 8, 1280, 320, 24, -0.63125},
        {"pushed in from the right edge", 1122, 1280, 320, 936, 0.63125},
        {"mascot beyond the left edge: tail limited", -60, 1280, 320, 24, -0.82},
        {"mascot beyond the right edge: tail limited", 1180, 1280, 320, 936, 0.82},
        {"narrow screen: 24 each side", 100, 300, 252, 24, 2.0 * 151 / 252 - 1},
    };
    for (const Case &c : cases) {
        MascotCoachLayout layout;
        // Only left is set, so the layout's default size of 150 supplies the centre.
        layout.left = c.mascotLeft;
        const CoachBubblePlacement placement = coachBubblePlacement(layout, c.screenWidth);
        EXPECT_NEAR(placement.width, c.width, kEps) << c.what;
        EXPECT_NEAR(placement.left, c.left, kEps) << c.what;
        EXPECT_NEAR(placement.tailAlign, c.tailAlign, 1e-9) << c.what;
    }
    MascotCoachLayout above;
    above.top = 300;
    above.bubbleAbove = true;
    // 300 - 6 - 100 = 194. Below the mascot the bubble's height plays no part: 300 + 150 + 6 =
    // 456.
    EXPECT_DOUBLE_EQ(coachBubbleTop(above, 100), 194); // bottom edge 6 above the mascot
    MascotCoachLayout below;
    below.top = 300;
    EXPECT_DOUBLE_EQ(coachBubbleTop(below, 100), 456);
}

TEST(MascotCoachLayout, SkipMovesLeftOnlyWhenTheTargetIsNearItsCorner) {
    struct Case {
        const char *what;
        std::optional<QRectF> rect;
        bool collides;
    };
    // The last four cases pin the corner: 1000 + 128 + 16 = 1144 is its left edge and 104 - 16 =
    // 88 its lower edge. Touching an edge does not collide, one pixel further does.
    const Case cases[] = {
        {"no target", std::nullopt, false},
        {"top right corner", QRectF(1200, 50, 40, 30), true},
        {"far below", QRectF(1200, 300, 40, 30), false},
        {"left half", QRectF(100, 50, 40, 30), false},
        // Edges grown by 16 must overlap strictly.
        {"right edge just touching", QRectF(1000, 50, 128, 30), false},
        {"right edge one past", QRectF(1000, 50, 129, 30), true},
        {"top just touching", QRectF(1200, 104, 40, 30), false},
        {"top one above", QRectF(1200, 103, 40, 30), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(coachSkipCollides(c.rect, 1280), c.collides) << c.what;
}

TEST(MascotPointerLayout, RingsAndParksBesideEachShapeOfTarget) {
    struct Case {
        const char *what;
        QRectF target;
        bool circle;
        QPointF rest, gaze;
    };
    // The mascot is 120 wide and high here. Beside a target it leaves 10 px and shares its middle
    // in y: 200 + 10 = 210 and 350 - 60 = 290. Above or below it leaves 4 px and shares the middle
    // in x: 400 - 120 - 4 = 276 and 200 + 4 = 204. It also stays 8 px inside the right and bottom
    // edges, so x 1180 becomes 1152 and y 620 becomes 592.
    const Case cases[] = {
        {"square photo picker: circle, mascot on the roomier right", QRectF(100, 300, 100, 100), true,
         QPointF(210, 290), QPointF(-1, 0)},
        {"tall target in the right half: mascot left, looking right", QRectF(900, 300, 60, 120), false,
         QPointF(770, 300), QPointF(1, 0)},
        {"equal room goes right", QRectF(600, 300, 80, 100), true, QPointF(690, 290), QPointF(-1, 0)},
        {"wide field low enough: above", QRectF(400, 400, 400, 56), false, QPointF(540, 276), QPointF(0, 1)},
        {"wide field at 144 is too high: below", QRectF(400, 144, 400, 56), false, QPointF(540, 204), QPointF(0, -1)},
        {"flat target counts as square", QRectF(400, 400, 0, 0), true, QPointF(410, 340), QPointF(-1, 0)},
        {"wide target at the right edge: x limited", QRectF(1200, 690, 80, 30), false, QPointF(1152, 566),
         QPointF(0, 1)},
        {"tall target at the bottom: y limited", QRectF(1200, 650, 30, 60), false, QPointF(1070, 592), QPointF(1, 0)},
    };
    for (const Case &c : cases) {
        const MascotPointerLayout layout = mascotPointerLayout(c.target, kScreen);
        EXPECT_EQ(layout.circleRing, c.circle) << c.what;
        EXPECT_NEAR(layout.rest.x(), c.rest.x(), kEps) << c.what;
        EXPECT_NEAR(layout.rest.y(), c.rest.y(), kEps) << c.what;
        EXPECT_EQ(layout.gaze, c.gaze) << c.what;
    }
}

TEST(MascotPointerLayout, GlideStartsAtTheSourceThenClosesATenthPerFrame) {
    const QPointF start(0, 0);
    const QPointF rest(100, 200);
    // Without a current position this is the first frame, which shows the start point itself and
    // no step towards the rest.
    EXPECT_EQ(mascotPointerGlide(std::nullopt, start, rest), start);
    const QPointF next = mascotPointerGlide(QPointF(0, 0), start, rest);
    EXPECT_NEAR(next.x(), 10, kEps);
    EXPECT_NEAR(next.y(), 20, kEps);
    // Once there, the position stays exactly equal, so the glide does not drift or jitter at its
    // end.
    EXPECT_EQ(mascotPointerGlide(rest, start, rest), rest);
}

TEST(MascotSearchIntroFlight, ComesFromBeyondTheRightEdgeAndLandsFacingTheUser) {
    const QPointF rest(640, 230);
    const SearchIntroFlight first = searchIntroFlight(0, rest, 1280);
    // `rest` is the mascot's centre and topLeft lies 60 px before it. The centre starts at 1400,
    // 120 px beyond the screen, and 230 - 60 = 170 is the resting height.
    EXPECT_NEAR(first.topLeft.x(), 1340, kEps);
    EXPECT_NEAR(first.topLeft.y(), 170, kEps);
    EXPECT_EQ(first.gaze, QPointF(-1, -0.12));
    const SearchIntroFlight landed = searchIntroFlight(1, rest, 1280);
    EXPECT_NEAR(landed.topLeft.x(), 580, kEps);
    EXPECT_NEAR(landed.topLeft.y(), 170, 1e-6);
    EXPECT_NEAR(landed.gaze.x(), 0, kEps);
    EXPECT_NEAR(landed.gaze.y(), 0.04, kEps);
    // Halfway it still looks ahead and flies above the resting height.
    const SearchIntroFlight mid = searchIntroFlight(0.5, rest, 1280);
    EXPECT_EQ(mid.gaze, QPointF(-1, -0.12));
    // y grows downwards, so less than 170 means higher up.
    EXPECT_LT(mid.topLeft.y(), 170);
}

TEST(MascotSearchIntroFlight, SaysTwoLinesInOrder) {
    const auto &beats = searchIntroBeats();
    // Has to stop the test on a wrong size, as the lines below index into the list.
    ASSERT_EQ(beats.size(), 2u);
    EXPECT_EQ(beats[0].text, "This is where you create your identity.");
    EXPECT_EQ(beats[0].mood, MascotState::happy);
    EXPECT_EQ(beats[0].durationMs, 2400);
    EXPECT_EQ(beats[1].text, "It self-destructs after 12 hours, no traces left.");
    EXPECT_EQ(beats[1].mood, MascotState::talking);
    EXPECT_EQ(beats[1].durationMs, 2900);
}

} // namespace
} // namespace cv::ui
