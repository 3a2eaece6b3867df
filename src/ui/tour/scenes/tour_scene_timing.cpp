/*
 * Works out what the entrance, arrival and farewell scenes look like at one moment, from numbers
 * alone. The frame functions cut a 0..1 progress into overlapping stretches, bend them with easing
 * curves and write the results into a frame or pose struct. No animation state is kept between
 * calls, so the same input gives the same picture, and clocks and phase flags are the caller's to
 * supply.
 */
#include "ui/tour/scenes/tour_scene_timing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/runtime/curves.h"

namespace cv::ui {
namespace {

constexpr double kPi = std::numbers::pi;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The standard ease-in-back: pulls back a little before it leaves.
double easeInBack(double t) {
    static const Curve curve = Curve::cubic(0.6, -0.28, 0.735, 0.045);
    return curve(t);
}

// Rounding leaves a trace of a peak that has just ended; it must read as gone.
double snapToZero(double v) { return v < 1e-9 ? 0.0 : v; }

QPointF blend(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

} // namespace

double sceneSegment(double v, double a, double b) {
    // An empty or reversed interval becomes a step at b, which also avoids dividing by zero.
    // Otherwise v = 0.3 in 0.05..0.55 gives 0.5.
    if (b <= a) return v >= b ? 1.0 : 0.0;
    return clamp01((v - a) / (b - a));
}

double entranceScrimOpacity(double progress) { return 0.72 * sceneSegment(progress, 0.05, 0.55); }

// A 360 px screen gives 312 and a 400 px one is capped at 320; below 48 px the result stays at 0
// rather than going negative.
double sceneBubbleWidth(double screenWidth) { return std::max(0.0, std::min(screenWidth - 48, 320.0)); }

EntranceFrame entranceFrame(MascotEntrance entrance, double p) {
    // Fields a case does not set keep their struct defaults, so the icon's opacity is 0 outside
    // coalesce.
    EntranceFrame frame;
    switch (entrance) {
    case MascotEntrance::coalesce: {
        const double gather = sceneSegment(p, 0, 0.58);
        frame.orbitCollapse = curves::easeInOut()(gather);
        frame.orbitSpinTurns = 3.5 * gather;
        const double q = sceneSegment(p, 0, 0.6);
        frame.coalesce = q;
        // The motes meet at q = 0.78: the flash peaks there and is gone by the
        // time they vanish.
        const double f = snapToZero(clamp01(1 - std::abs(q - 0.78) / 0.22));
        // This factor holds the flash back until p = 0.4, so the value shown is highest at p =
        // 0.5, where f is about 0.76 and the factor 0.5, giving 0.38.
        frame.flashOpacity = f * sceneSegment(p, 0.4, 0.6);
        frame.iconOpacity = 1 - sceneSegment(p, 0, 0.42);
        // The shrink to 0.2 ends at p = 0.45, after the icon has already faded out at 0.42.
        frame.iconScale = 0.2 + 0.8 * (1 - curves::easeIn()(sceneSegment(p, 0, 0.45)));
        frame.mascotOpacity = sceneSegment(p, 0.56, 0.74);
        frame.mascotScale = 0.2 + 0.8 * curves::easeOutBack()(sceneSegment(p, 0.56, 1));
        break;
    }
    case MascotEntrance::rise: {
        const double gather = sceneSegment(p, 0, 0.4);
        frame.orbitCollapse = curves::easeInOut()(gather);
        frame.orbitSpinTurns = gather;
        // Grows over 0.18..0.7, holds at full strength until 0.78, then fades to nothing at 1.
        frame.beam = (1 - sceneSegment(p, 0.78, 1)) * sceneSegment(p, 0.18, 0.7);
        frame.mascotOpacity = sceneSegment(p, 0.26, 0.5);
        frame.mascotScale = 0.55 + 0.45 * curves::easeOut()(sceneSegment(p, 0.24, 0.9));
        // Starts 0.6 below its place. The curve overshoots 1, so the drop turns negative for a
        // moment and the mascot rises too high before it settles at 0.
        frame.mascotDrop = (1 - curves::easeOutBack()(sceneSegment(p, 0.24, 1))) * 0.6;
        break;
    }
    case MascotEntrance::portal: {
        const double gather = sceneSegment(p, 0, 0.34);
        frame.orbitCollapse = curves::easeInCubic()(gather);
        frame.orbitSpinTurns = 2 * gather;
        frame.mascotOpacity = sceneSegment(p, 0.42, 0.54);
        // The elastic curve swings around 1 before settling; the clamp bounds the swing and rules
        // out a negative scale, which would mirror the mascot.
        frame.mascotScale = std::clamp(curves::elasticOut()(sceneSegment(p, 0.42, 1)), 0.0, 1.25);
        break;
    }
    }
    return frame;
}

const std::array<ArrivalBeat, 3> &arrivalBeats() {
    // The first beat has no text, so the mascot stays silent for 1.1 s; the three last 5.8 s
    // together.
    static const std::array<ArrivalBeat, 3> beats{{
        {.text = std::nullopt, .state = MascotState::thinking, .bob = false, .durationMs = 1100},
        {.text = QStringLiteral("Whoa, where did I land?"),
         .state = MascotState::thinking,
         .bob = true,
         .durationMs = 2600},
        {.text = QStringLiteral("Oh, your Dashboard! Let me show you around."),
         .state = MascotState::happy,
         .bob = false,
         .durationMs = 2100},
    }};
    return beats;
}

QPointF arrivalLandPoint(const std::optional<QRectF> &anchor, QSizeF screen) {
    if (anchor) return anchor->center();
    return {screen.width() / 2, 0.4 * screen.height()};
}

// For a land point at y = 400 the box's top edge runs from -120 at fling 0 to 460 - 120 = 340 at
// fling 1, which centres the 120 px box on 400.
ScenePose arrivalPose(QPointF land, double fling, bool bob, double idle) {
    const double half = kArrivalMascotSize / 2;
    ScenePose pose;
    // Falls from just above the screen onto the land point, overshooting a little.
    pose.topLeft = {land.x() - half,
                    (land.y() - half + kArrivalMascotSize) * curves::easeOutBack()(fling) - kArrivalMascotSize};
    pose.pivot = {half, half};
    const bool landed = fling >= 1.0;
    if (!landed) {
        // One and a half backward turns that unwind on landing; eyes down while falling.
        pose.rotation = -3 * kPi * (1 - fling);
        // The eyes stay down until fling 0.58, then lift to the 0.04 used at rest, so a landing
        // without bob shows no jump.
        const double look = curves::easeInOutCubic()(clamp01((fling - 0.58) / 0.42));
        pose.gaze = blend({0, 0.85}, {0, 0.04}, look);
    } else if (bob) {
        // A figure-of-eight look around, rocking along.
        pose.gaze = {std::sin(2 * kPi * idle), 0.2 * std::sin(4 * kPi * idle)};
        // Whole sine periods fit into idle 0..1, so gaze and rock join up when the clock repeats.
        pose.rotation = 0.08 * std::sin(2 * kPi * idle);
    } else {
        pose.gaze = {0, 0.04};
    }
    return pose;
}

QPointF farewellTarget(QSizeF screen) { return {screen.width() / 2, 0.4 * screen.height()}; }

FarewellFrame farewellFrame(const FarewellInput &in) {
    FarewellFrame frame;
    const QPointF target = farewellTarget(in.screen);
    // Without an anchor the path has zero length, so the pose stays defined while showMascot is
    // false.
    const QPointF start = in.start.value_or(target);
    const double g = curves::easeInOutCubic()(in.gather);
    // Negative at first, so the mascot dips, swells slightly and turns backwards before it leaves.
    // With the gather done, x = 1 puts its top edge at -130 - 65 = -195, beyond the screen.
    const double x = easeInBack(in.exit);
    const double half = kFarewellMascotSize / 2;

    const QPointF at = blend(start, target, g);
    // Three hops that die out on arrival.
    const double hop = std::sin(3 * kPi * g) * (1 - g) * 10;

    frame.showMascot = in.start.has_value();
    frame.state = in.gathered ? MascotState::celebrating : MascotState::happy;
    ScenePose &pose = frame.pose;
    if (in.exiting)
        pose.gaze = {0, -1};
    else if (in.gathered)
        pose.gaze = {0, 0.1};
    else {
        // The gaze points along the whole path, not the part still left: a start 60 px left of the
        // target gives x = 0.5, and 120 px or more gives the full 1.
        const QPointF way = (target - start) / 120.0;
        pose.gaze = {std::clamp(way.x(), -1.0, 1.0), std::clamp(way.y(), -1.0, 1.0)};
    }
    pose.scale = 1 - 0.35 * x;
    pose.pivot = {half, half};
    if (in.exiting) {
        pose.rotation = 2.5 * kPi * x;
    } else if (in.gathered && !in.exitStarted) {
        // Waiting: rocks about its feet.
        pose.rotation = 0.16 * std::sin(2 * kPi * in.idle);
        pose.pivot = {half, kFarewellMascotSize};
    }
    pose.opacity = 1 - clamp01((in.exit - 0.6) / 0.4);
    // On exit it shoots up past the top edge.
    pose.topLeft = {at.x() - half, at.y() - hop + (-kFarewellMascotSize - at.y()) * x - half};

    // The scrim starts to clear at exit 0.45, before the mascot fades from 0.6; at exit 0.725 half
    // of it is left.
    frame.scrimOpacity = clamp01(in.scrimFade * (1 - clamp01((in.exit - 0.45) / 0.55)));
    frame.showBubble = in.gathered && !in.exitStarted;
    return frame;
}

} // namespace cv::ui
