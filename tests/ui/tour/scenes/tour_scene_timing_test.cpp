// The beats and poses of the entrance, arrival and farewell scenes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/tour/scenes/tour_scene_timing.h"

namespace cv::ui {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-9;

TEST(TourSceneTiming, SegmentIsTheClampedLocalProgress) {
    struct Case {
        double v, a, b, expected;
    };
    // Inside the segment the value is (v - a) / (b - a): 0.25 in 0..0.5 gives 0.5, and 0.5 in
    // 0.4..0.6 gives 0.5 as well. Before a it stays 0, past b it stays 1.
    const Case cases[] = {
        {-0.5, 0, 1, 0}, {0.25, 0, 0.5, 0.5}, {0.5, 0.4, 0.6, 0.5}, {0.7, 0.4, 0.6, 1}, {0.4, 0.4, 0.6, 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(sceneSegment(c.v, c.a, c.b), c.expected, kEps) << c.v << " in " << c.a << ".." << c.b;
}

TEST(TourSceneTiming, BubblesKeepTwentyFourPixelsEachSideUpTo320) {
    // The width is the screen less 2 * 24: 300 gives 252 and 367 gives 319. At 368 the limit of
    // 320 is reached, and a screen of 20 gives 0 instead of -28.
    const std::pair<double, double> cases[] = {{300, 252}, {367, 319}, {368, 320}, {1280, 320}, {20, 0}};
    for (const auto &[screen, expected] : cases)
        EXPECT_DOUBLE_EQ(sceneBubbleWidth(screen), expected) << screen;
}

TEST(TourSceneTiming, EntranceScrimDarkensBetweenFiveAndFiftyFivePercent) {
    EXPECT_DOUBLE_EQ(entranceScrimOpacity(0.05), 0);
    // 0.30 is the midpoint of 0.05..0.55, so half of the final 0.72 is expected.
    EXPECT_NEAR(entranceScrimOpacity(0.30), 0.36, kEps);
    EXPECT_DOUBLE_EQ(entranceScrimOpacity(0.55), 0.72);
    EXPECT_DOUBLE_EQ(entranceScrimOpacity(1.0), 0.72);
}

// Key frames of the three styles: the orbit collapses and spins its extra
// turns, the mascot fades in and settles at full size in its place.
TEST(TourSceneTiming, EntranceKeyFrames) {
    // A pointer to member names the checked value, so one table can cover different fields of the
    // frame.
    struct Case {
        MascotEntrance style;
        double p;
        double EntranceFrame::*field;
        double expected;
        const char *what;
    };
    using E = MascotEntrance;
    using F = EntranceFrame;
    // Most rows sit at the ends of a field's segment, where a shifted beat shows first. Others sit
    // midway: with the coalesce mascot fading in from 0.56 to 0.74, p = 0.65 has covered 0.09 of
    // 0.18 and must read 0.5.
    const Case cases[] = {
        {E::coalesce, 0.0, &F::orbitCollapse, 0, "collapse at start"},
        {E::coalesce, 0.58, &F::orbitCollapse, 1, "collapsed"},
        {E::coalesce, 0.58, &F::orbitSpinTurns, 3.5, "extra turns"},
        {E::coalesce, 0.0, &F::iconOpacity, 1, "icon shown"},
        {E::coalesce, 0.0, &F::iconScale, 1, "icon full size"},
        {E::coalesce, 0.42, &F::iconOpacity, 0, "icon gone"},
        {E::coalesce, 0.45, &F::iconScale, 0.2, "icon shrunk"},
        {E::coalesce, 0.56, &F::mascotOpacity, 0, "mascot hidden"},
        {E::coalesce, 0.65, &F::mascotOpacity, 0.5, "mascot half in"},
        {E::coalesce, 0.74, &F::mascotOpacity, 1, "mascot opaque"},
        {E::coalesce, 0.56, &F::mascotScale, 0.2, "mascot small"},
        {E::coalesce, 1.0, &F::mascotScale, 1, "mascot grown"},
        {E::coalesce, 0.3, &F::coalesce, 0.5, "motes half way"},
        {E::rise, 0.4, &F::orbitCollapse, 1, "collapsed"},
        {E::rise, 1.0, &F::orbitSpinTurns, 1, "extra turn"},
        {E::rise, 0.18, &F::beam, 0, "beam off"},
        {E::rise, 0.7, &F::beam, 1, "beam full"},
        {E::rise, 1.0, &F::beam, 0, "beam gone"},
        {E::rise, 0.26, &F::mascotOpacity, 0, "mascot hidden"},
        {E::rise, 0.5, &F::mascotOpacity, 1, "mascot opaque"},
        {E::rise, 0.24, &F::mascotDrop, 0.6, "mascot below"},
        {E::rise, 0.24, &F::mascotScale, 0.55, "mascot small"},
        {E::rise, 1.0, &F::mascotDrop, 0, "mascot in place"},
        {E::rise, 1.0, &F::mascotScale, 1, "mascot grown"},
        {E::portal, 0.34, &F::orbitCollapse, 1, "collapsed"},
        {E::portal, 0.34, &F::orbitSpinTurns, 2, "extra turns"},
        {E::portal, 0.42, &F::mascotOpacity, 0, "mascot hidden"},
        {E::portal, 0.54, &F::mascotOpacity, 1, "mascot opaque"},
        {E::portal, 1.0, &F::mascotScale, 1, "spring settled"},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(entranceFrame(c.style, c.p).*c.field, c.expected, 1e-6)
            << c.what << " (style " << static_cast<int>(c.style) << ", p " << c.p << ")";
}

TEST(TourSceneTiming, CoalesceFlashShowsOnlyBetweenFortyAndSixtyPercent) {
    for (int i = 0; i <= 100; ++i) {
        const double p = i / 100.0;
        const double flash = entranceFrame(MascotEntrance::coalesce, p).flashOpacity;
        // The samples at exactly 0.4 and 0.6 go to the else branch, where the flash must be
        // exactly 0 and not merely small. The margin keeps rounding in i / 100.0 from moving them
        // inside.
        if (p > 0.4 + kEps && p < 0.6 - kEps)
            EXPECT_GT(flash, 0) << p;
        else
            EXPECT_EQ(flash, 0) << p;
    }
}

TEST(TourSceneTiming, PortalSpringOvershootsButStaysWithinBounds) {
    double highest = 0;
    // Steps of 0.005 follow the spring closely enough to catch its peak. The bounds hold at each
    // sample, while the overshoot needs just one sample above full size.
    for (int i = 0; i <= 200; ++i) {
        const double scale = entranceFrame(MascotEntrance::portal, i / 200.0).mascotScale;
        EXPECT_GE(scale, 0);
        EXPECT_LE(scale, 1.25);
        highest = std::max(highest, scale);
    }
    EXPECT_GT(highest, 1.0);
}

TEST(TourSceneTiming, ArrivalBeatsSpeakTwoLinesInFivePointEightSeconds) {
    const auto &beats = arrivalBeats();
    // The first beat is a silent pause: its text is an empty optional, which differs from an empty
    // line of speech.
    EXPECT_FALSE(beats[0].text.has_value());
    EXPECT_EQ(beats[1].text, QStringLiteral("Whoa, where did I land?"));
    EXPECT_EQ(beats[2].text, QStringLiteral("Oh, your Dashboard! Let me show you around."));
    EXPECT_EQ(beats[0].state, MascotState::thinking);
    EXPECT_EQ(beats[1].state, MascotState::thinking);
    EXPECT_EQ(beats[2].state, MascotState::happy);
    EXPECT_TRUE(beats[1].bob);
    EXPECT_FALSE(beats[0].bob || beats[2].bob);
    EXPECT_EQ(beats[0].durationMs + beats[1].durationMs + beats[2].durationMs, 5800);
}

TEST(TourSceneTiming, ArrivalLandsOnTheAnchorElseHighInTheMiddle) {
    // With an anchor the landing point is its centre: 100 + 40 / 2 = 120 and 200 + 60 / 2 = 230.
    // Without one it is half the width and 40% of the height: 400 and 0.4 * 600 = 240.
    EXPECT_EQ(arrivalLandPoint(QRectF(100, 200, 40, 60), QSizeF(800, 600)), QPointF(120, 230));
    EXPECT_EQ(arrivalLandPoint(std::nullopt, QSizeF(800, 600)), QPointF(400, 240));
}

TEST(TourSceneTiming, ArrivalFallsFromAboveAndUnwindsOnLanding) {
    // The pose gives the top left corner of a 120 pixel box whose centre falls onto the landing
    // point, hence x = 400 - 60 = 340 and, once landed, y = 300 - 60 = 240. At y = -120 the box
    // ends right at the top edge. The -3 pi are one and a half turns still to unwind.
    const QPointF land(400, 300);
    const ScenePose falling = arrivalPose(land, 0, false, 0);
    EXPECT_NEAR(falling.topLeft.y(), -120, kEps); // just above the screen
    EXPECT_NEAR(falling.topLeft.x(), 340, kEps);
    EXPECT_NEAR(falling.rotation, -3 * kPi, kEps);
    EXPECT_NEAR(falling.gaze.y(), 0.85, kEps); // looking down
    EXPECT_EQ(falling.pivot, QPointF(60, 60));

    // The idle clock stands at 0.3 here but must not show: without bobbing the rotation is exactly
    // 0 and the gaze rests.
    const ScenePose landed = arrivalPose(land, 1, false, 0.3);
    EXPECT_NEAR(landed.topLeft.y(), 240, kEps);
    EXPECT_EQ(landed.rotation, 0);
    EXPECT_EQ(landed.gaze, QPointF(0, 0.04));

    // Bobbing: a figure-of-eight look and a small rock, following the idle clock.
    const ScenePose bobbing = arrivalPose(land, 1, true, 0.25);
    // At a quarter of the idle cycle the sideways look is at its limit of 1 while the vertical one
    // is at 0. The box itself keeps its landed place, so bobbing changes only gaze and rotation
    // here.
    EXPECT_NEAR(bobbing.gaze.x(), 1, kEps);
    EXPECT_NEAR(bobbing.gaze.y(), 0, kEps);
    EXPECT_NEAR(bobbing.rotation, 0.08, kEps);
    EXPECT_NEAR(bobbing.topLeft.y(), 240, kEps);
}

TEST(TourSceneTiming, FarewellGlidesToTheMiddleAndShootsOffTheTop) {
    const QSizeF screen(1000, 500);
    const QPointF start(900, 450);
    // The same input is carried through the phases below, and each block changes just the fields
    // that move on. The blocks therefore depend on their order. Progress values and flags are
    // separate fields, so a phase change has to set both.
    FarewellInput in{.screen = screen,
                     .start = start,
                     .gather = 0,
                     .gathered = false,
                     .exit = 0,
                     .exitStarted = false,
                     .exiting = false,
                     .idle = 0,
                     .scrimFade = 0};

    FarewellFrame frame = farewellFrame(in);
    EXPECT_TRUE(frame.showMascot);
    EXPECT_EQ(frame.state, MascotState::happy);
    // The mascot box is 130 pixels here, so its corner lies 65 left of and above the point it is
    // centred on.
    EXPECT_EQ(frame.pose.topLeft, QPointF(900 - 65, 450 - 65));
    // Looking the way it glides, each component limited to -1..1.
    EXPECT_NEAR(frame.pose.gaze.x(), -1, kEps);
    EXPECT_NEAR(frame.pose.gaze.y(), -1, kEps);
    EXPECT_FALSE(frame.showBubble);

    in.gather = 1;
    in.gathered = true;
    in.scrimFade = 1;
    in.idle = 0.25;
    frame = farewellFrame(in);
    EXPECT_EQ(frame.state, MascotState::celebrating);
    // The gathering point is the middle of the width and 40% of the height: 1000 / 2 = 500 and 0.4
    // * 500 = 200.
    EXPECT_NEAR(frame.pose.topLeft.x(), 500 - 65, kEps);
    EXPECT_NEAR(frame.pose.topLeft.y(), 200 - 65, kEps);
    EXPECT_EQ(frame.pose.gaze, QPointF(0, 0.1));
    EXPECT_NEAR(frame.pose.rotation, 0.16, kEps); // rocking about its feet
    // The middle of the lower edge of the 130 pixel box. On the way out the pivot returns to the
    // centre, (65, 65).
    EXPECT_EQ(frame.pose.pivot, QPointF(65, 130));
    EXPECT_TRUE(frame.showBubble);
    EXPECT_DOUBLE_EQ(frame.scrimOpacity, 1);

    in.exitStarted = true;
    in.exiting = true;
    in.exit = 0.5;
    frame = farewellFrame(in);
    EXPECT_FALSE(frame.showBubble);
    EXPECT_EQ(frame.pose.gaze, QPointF(0, -1));
    // Halfway out the scrim is already fading while the mascot is still fully opaque; both have to
    // reach 0 by the end.
    EXPECT_DOUBLE_EQ(frame.pose.opacity, 1);
    EXPECT_LT(frame.scrimOpacity, 1);
    EXPECT_EQ(frame.pose.pivot, QPointF(65, 65));

    in.exit = 1;
    // The exit animation has ended, but exitStarted stays set, so the last pose must hold instead
    // of falling back to the gathered one.
    in.exiting = false;
    frame = farewellFrame(in);
    // The centre ends 130 above the screen, which puts the unscaled box at -195 to -65, fully out
    // of view.
    EXPECT_NEAR(frame.pose.topLeft.y(), -130 - 65, kEps); // past the top edge
    EXPECT_NEAR(frame.pose.scale, 0.65, kEps);
    EXPECT_DOUBLE_EQ(frame.pose.opacity, 0);
    EXPECT_DOUBLE_EQ(frame.scrimOpacity, 0);

    // Without a starting point there is nothing to glide from, and the mascot is hidden whatever
    // the other fields say.
    in.start = std::nullopt;
    EXPECT_FALSE(farewellFrame(in).showMascot);
}

TEST(TourSceneTiming, FarewellHopsThreeTimesOnTheWay) {
    // Halfway through the glide the mascot is off the straight line by the hop.
    const QSizeF screen(1000, 500);
    // The start equals the gathering point of this screen, (500, 200), so the straight line has no
    // length and any change in height comes from the hops.
    FarewellInput in{.screen = screen,
                     .start = QPointF(500, 200),
                     .gather = 0,
                     .gathered = false,
                     .exit = 0,
                     .exitStarted = false,
                     .exiting = false,
                     .idle = 0,
                     .scrimFade = 1};
    // Holds the smallest y, which is the highest place on the screen since y grows downwards.
    // Without hops it would stay at 200 - 65 = 135; the check asks for more than one pixel above
    // that.
    double lowest = 1e9;
    for (int i = 0; i <= 100; ++i) {
        in.gather = i / 100.0;
        lowest = std::min(lowest, farewellFrame(in).pose.topLeft.y());
    }
    EXPECT_LT(lowest, 200 - 65 - 1); // it rose above the line at least once
}

} // namespace
} // namespace cv::ui
