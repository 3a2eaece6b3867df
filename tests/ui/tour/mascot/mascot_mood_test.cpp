/*
 * Checks the numbers that drive the mascot's movement, without drawing anything. A table compares
 * moodFor with values worked out by hand at moments where the curves are easy to evaluate. The
 * other tests hold rules over many times: a motion style leaves some fields alone, the wobble
 * stays limited, and blending two moods is plain linear interpolation. Moods are computed from the
 * arguments passed in, so cases need no set-up and no order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ui/tour/mascot/mascot_mood.h"

using namespace cv::ui;

namespace {

// `time` feeds the endless swaying and `timeInState` the entrance: the two sad cases share the
// first and differ only in the second. Negative offsetY is up, as the hop shows.
struct MoodCase {
    std::string name;
    MascotState state;
    MascotMotion motion;
    double time;
    double timeInState;
    MascotMood expected;
};

// The name goes into each message because all cases share these lines. Being EXPECTs, they report
// every field that is off, not just the first.
void expectMood(const MascotMood &actual, const MascotMood &expected, const std::string &name) {
    constexpr double kTol = 1e-3;
    EXPECT_NEAR(actual.glow, expected.glow, kTol) << name;
    EXPECT_NEAR(actual.scale, expected.scale, kTol) << name;
    EXPECT_NEAR(actual.offsetY, expected.offsetY, kTol) << name;
    EXPECT_NEAR(actual.offsetX, expected.offsetX, kTol) << name;
    EXPECT_NEAR(actual.wobble, expected.wobble, kTol) << name;
    EXPECT_NEAR(actual.sparkle, expected.sparkle, kTol) << name;
    EXPECT_NEAR(actual.speed, expected.speed, kTol) << name;
}

} // namespace

TEST(MascotMood, CurvesAtTheirTellingMoments) {
    // At 1.7 the sines are away from zero, so the swaying terms count: the sad glow is 0.64 + 0.06
    // * 0.779, about 0.687.
    const double t = 1.7;
    // Worked example: half a second into sad, 1 - exp(-3) is 0.950, so the scale is 1 - 0.15 *
    // 0.950 = 0.857 and the sinking part of offsetY is 0.152. The floaty case sits at time 0,
    // where the drift adds nothing, and so shows just the factors on wobble (0.39) and speed
    // (2.028).
    const MoodCase cases[] = {
        {"celebrating bursts on entering",
         MascotState::celebrating,
         MascotMotion::calm,
         0,
         0,
         {.glow = 1, .scale = 1.36, .offsetY = -0.05, .offsetX = 0, .wobble = 0.6, .sparkle = 1, .speed = 2.6}},
        {"sad has not sunk yet",
         MascotState::sad,
         MascotMotion::calm,
         t,
         0,
         {.glow = 0.64 + 0.06 * (std::sin(1.5 * t) + 1) / 2,
          .scale = 1,
          .offsetY = 0.012 * std::sin(0.6 * t),
          .offsetX = 0.012 * std::sin(0.35 * t),
          .wobble = 0,
          .sparkle = 0,
          .speed = 0.55}},
        {"sad half a second in",
         MascotState::sad,
         MascotMotion::calm,
         t,
         0.5,
         {.glow = 0.64 + 0.06 * (std::sin(1.5 * t) + 1) / 2,
          .scale = 1 - 0.15 * (1 - std::exp(-3.0)),
          .offsetY = 0.16 * (1 - std::exp(-3.0)) + 0.012 * std::sin(0.6 * t),
          .offsetX = 0.012 * std::sin(0.35 * t),
          .wobble = 0,
          .sparkle = 0,
          .speed = 0.55}},
        {"idle at the start",
         MascotState::idle,
         MascotMotion::calm,
         0,
         0,
         {.glow = 0.83, .scale = 1.025, .offsetY = 0, .offsetX = 0, .wobble = 0, .sparkle = 0, .speed = 1}},
        {"happy at the bottom of its hop",
         MascotState::happy,
         MascotMotion::calm,
         0,
         0,
         {.glow = 0.95, .scale = 1, .offsetY = 0, .offsetX = 0, .wobble = 0.2, .sparkle = 0.3, .speed = 1.6}},
        {"happy at the top of its hop",
         MascotState::happy,
         MascotMotion::calm,
         M_PI / 6,
         0,
         {.glow = 1, .scale = 1.07, .offsetY = -0.11, .offsetX = 0.03, .wobble = 0.2, .sparkle = 0.5, .speed = 1.6}},
        // Bouncy at the top of its jump (J = 1) on idle at π/7.5 s.
        {"bouncy lifts, widens and speeds up",
         MascotState::thinking,
         MascotMotion::bouncy,
         2 * M_PI / 7.5 / 2,
         3,
         {.glow = 0.8 + 0.08 * (std::sin(1.5 * M_PI / 7.5) + 1) / 2,
          .scale = 0.94 + 0.035 * (std::sin(1.5 * M_PI / 7.5) + 1) / 2 + 0.05,
          .offsetY = 0.018 * std::sin(0.8 * M_PI / 7.5) - 0.02 - 0.07,
          .offsetX = (0.085 * std::sin(0.45 * M_PI / 7.5) + 0.03 * std::sin(0.9 * M_PI / 7.5)) * 0.55,
          .wobble = 0.22,
          .sparkle = 0,
          .speed = 0.7 * 1.35}},
        {"floaty drifts and slows",
         MascotState::celebrating,
         MascotMotion::floaty,
         0,
         0,
         {.glow = 1,
          .scale = 1.36,
          .offsetY = -0.05,
          .offsetX = 0,
          .wobble = 0.6 * 0.65,
          .sparkle = 1,
          .speed = 2.6 * 0.78}},
    };
    for (const auto &c : cases)
        expectMood(moodFor(c.state, c.motion, c.time, c.timeInState), c.expected, c.name);
}

TEST(MascotMood, MotionNeverChangesGlowOrSparkleAndCalmChangesNothing) {
    // Relies on the states being numbered from 0 to 5 without gaps; a state added after them needs
    // a higher bound here.
    for (int s = 0; s <= 5; ++s) {
        const auto state = static_cast<MascotState>(s);
        for (double t : {0.0, 0.37, 2.9, 11.3}) {
            const MascotMood base = moodFor(state, MascotMotion::calm, t, t / 2);
            EXPECT_EQ(base, mascot_detail::baseMoodFor(state, t, t / 2));
            for (auto motion : {MascotMotion::bouncy, MascotMotion::floaty}) {
                const MascotMood moved = moodFor(state, motion, t, t / 2);
                // Compared exactly, since the motion must pass these two fields through untouched
                // rather than recompute them.
                EXPECT_EQ(moved.glow, base.glow);
                EXPECT_EQ(moved.sparkle, base.sparkle);
            }
        }
    }
}

TEST(MascotMood, BouncyTalkingWobbleStaysWithinOne) {
    // Talking wobbles up to 0.85 and bouncy adds 0.22: the sum is limited.
    double highest = 0;
    // Samples about 26 seconds in steps of 13 ms.
    for (int i = 0; i < 2000; ++i) {
        const double t = i * 0.013;
        const double wobble = moodFor(MascotState::talking, MascotMotion::bouncy, t, t).wobble;
        EXPECT_GE(wobble, 0.0);
        EXPECT_LE(wobble, 1.0);
        highest = std::max(highest, wobble);
    }
    // Without this the bounds above could hold though the limit never came into play. 0.85 + 0.22
    // is 1.07, which is cut to exactly 1.
    EXPECT_EQ(highest, 1.0) << "the limit is reached at the loudest talk";
}

TEST(MascotMood, BlendIsLinearAndUnclamped) {
    const MascotMood a = moodFor(MascotState::idle, MascotMotion::calm, 0.4, 0.4);
    const MascotMood b = moodFor(MascotState::celebrating, MascotMotion::calm, 0.4, 0);
    const MascotMood mid = blendMascotMood(a, b, 0.5);
    EXPECT_DOUBLE_EQ(mid.glow, (a.glow + b.glow) / 2);
    EXPECT_DOUBLE_EQ(mid.scale, (a.scale + b.scale) / 2);
    EXPECT_DOUBLE_EQ(mid.offsetY, (a.offsetY + b.offsetY) / 2);
    EXPECT_DOUBLE_EQ(mid.offsetX, (a.offsetX + b.offsetX) / 2);
    EXPECT_DOUBLE_EQ(mid.wobble, (a.wobble + b.wobble) / 2);
    EXPECT_DOUBLE_EQ(mid.sparkle, (a.sparkle + b.sparkle) / 2);
    EXPECT_DOUBLE_EQ(mid.speed, (a.speed + b.speed) / 2);
    // The ends and equal moods must come out exactly, not just nearly, so a finished blend equals
    // its target.
    EXPECT_EQ(blendMascotMood(a, a, 0.37), a);
    EXPECT_EQ(blendMascotMood(a, b, 0), a);
    EXPECT_EQ(blendMascotMood(a, b, 1), b);
    // At x = 2 the result lies as far beyond `b` as `a` lies before it: speeds of 1 and 2.6 would
    // give 4.2.
    EXPECT_DOUBLE_EQ(blendMascotMood(a, b, 2).speed, 2 * b.speed - a.speed) << "x is not clamped";
}
