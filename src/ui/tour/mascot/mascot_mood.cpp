/*
 * Computes the animated values of a mood as plain functions of time. moodFor takes the base curves
 * of the state and lays the idle motion over them; blendMascotMood mixes two results field by
 * field. Oscillations run on the mascot's clock, so they keep their phase across mood changes,
 * while the entry effects of celebrating and sad run on the time since the state began.
 */
#include "ui/tour/mascot/mascot_mood.h"

#include <algorithm>
#include <cmath>

namespace cv::ui {

namespace {

// A raised cosine between 0 and 1.
double wave(double k, double t) { return (1 - std::cos(k * t)) / 2; }

} // namespace

namespace mascot_detail {

MascotMood talkMood(double t) {
    // A fast flutter whose strength drifts slowly between 0.35 and 0.85, plus a medium wave of up
    // to 0.25. One level drives glow, scale and wobble, so they swell together.
    const double level = wave(12, t) * (0.5 * wave(1.3, t) + 0.35) + 0.25 * wave(5, t);
    return MascotMood{
        .glow = 0.84 + 0.16 * level,
        .scale = 1 + 0.06 * level,
        .offsetY = 0.012 * std::sin(9 * t) + 0.014 * std::sin(1.3 * t),
        .offsetX = 0.02 * std::sin(3 * t) + 0.018 * std::sin(0.8 * t),
        .wobble = 0.4 + 0.45 * level,
        .sparkle = 0,
        .speed = 2,
    };
}

MascotMood baseMoodFor(MascotState state, double t, double s) {
    // One breath takes 2 pi / 1.5, about 4.2 seconds; idle, thinking and sad share it.
    const double breath = (std::sin(1.5 * t) + 1) / 2;
    switch (state) {
    case MascotState::idle:
        return MascotMood{.glow = 0.78 + 0.1 * breath,
                          .scale = 1 + 0.05 * breath,
                          .offsetY = 0.035 * std::sin(1.1 * t),
                          .offsetX = 0.02 * std::sin(0.5 * t),
                          .wobble = 0,
                          .sparkle = 0,
                          .speed = 1};
    case MascotState::talking:
        return talkMood(t);
    case MascotState::happy: {
        // Lift, size, glow and sparkle peak together, about once a second. The lift is negative
        // because offsets count downwards.
        const double hop = wave(6, t);
        return MascotMood{.glow = 0.95 + 0.05 * hop,
                          .scale = 1 + 0.07 * hop,
                          .offsetY = -0.11 * hop,
                          .offsetX = 0.03 * std::sin(3 * t),
                          .wobble = 0.2,
                          .sparkle = 0.3 + 0.2 * hop,
                          .speed = 1.6};
    }
    case MascotState::thinking:
        return MascotMood{.glow = 0.8 + 0.08 * breath,
                          .scale = 0.94 + 0.035 * breath,
                          .offsetY = 0.018 * std::sin(0.8 * t) - 0.02,
                          .offsetX = 0.085 * std::sin(0.45 * t) + 0.03 * std::sin(0.9 * t),
                          .wobble = 0,
                          .sparkle = 0,
                          .speed = 0.7};
    case MascotState::celebrating: {
        // A burst on entering that settles within about a second.
        const double burst = std::exp(-2.2 * s);
        const double cheer = wave(9, t);
        // On entry the scale is 1.36 before the cheer is added; one second later burst is 0.11 and
        // the scale about 1.11.
        return MascotMood{.glow = 1,
                          .scale = 1.08 + 0.28 * burst + 0.05 * cheer,
                          .offsetY = -0.08 * cheer - 0.05 * burst,
                          .offsetX = 0.04 * std::sin(6 * t),
                          .wobble = 0.6,
                          .sparkle = 0.7 + 0.3 * burst,
                          .speed = 2.6};
    }
    case MascotState::sad: {
        // Starts at 0, so the mood enters at normal size and height, then eases towards 1. After
        // half a second sink is 0.95, giving a scale of about 0.86 and a drop of 0.15.
        const double sink = 1 - std::exp(-6 * s);
        return MascotMood{.glow = 0.64 + 0.06 * breath,
                          .scale = 1 - 0.15 * sink,
                          .offsetY = 0.16 * sink + 0.012 * std::sin(0.6 * t),
                          .offsetX = 0.012 * std::sin(0.35 * t),
                          .wobble = 0,
                          .sparkle = 0,
                          .speed = 0.55};
    }
    }
    // Reached only by a value outside the enum; gives the neutral defaults.
    return {};
}

// Works on its own copy of the mood, adding to some fields and scaling others, so a mood's own
// character remains under the motion.
MascotMood applyMotion(MascotMood mood, MascotMotion motion, double t) {
    switch (motion) {
    case MascotMotion::calm:
        return mood;
    case MascotMotion::bouncy: {
        const double jump = wave(7.5, t);
        mood.scale += 0.05 * jump;
        mood.offsetY -= 0.07 * jump;
        mood.offsetX *= 0.55;
        // The clamp matters while talking, whose wobble can come near 0.9 and would pass 1 with
        // 0.22 added.
        mood.wobble = std::clamp(mood.wobble + 0.22, 0.0, 1.0);
        mood.speed *= 1.35;
        return mood;
    }
    case MascotMotion::floaty:
        mood.scale += 0.03 * std::sin(0.8 * t);
        mood.offsetY += 0.05 * std::sin(0.6 * t);
        mood.offsetX += 0.045 * std::sin(0.45 * t);
        mood.wobble *= 0.65;
        mood.speed *= 0.78;
        return mood;
    }
    return mood;
}

} // namespace mascot_detail

MascotMood moodFor(MascotState state, MascotMotion motion, double time, double timeInState) {
    return mascot_detail::applyMotion(mascot_detail::baseMoodFor(state, time, timeInState), motion, time);
}

// x = 0 gives from and x = 1 gives to; speeds 1 and 2.6 at x = 0.25 give 1.4. A field added to
// MascotMood must be mixed here too, or blends will show its default. The initialisers must keep
// the struct's declaration order, offsetY before offsetX.
MascotMood blendMascotMood(const MascotMood &from, const MascotMood &to, double x) {
    auto mix = [x](double a, double b) { return a + (b - a) * x; };
    return MascotMood{.glow = mix(from.glow, to.glow),
                      .scale = mix(from.scale, to.scale),
                      .offsetY = mix(from.offsetY, to.offsetY),
                      .offsetX = mix(from.offsetX, to.offsetX),
                      .wobble = mix(from.wobble, to.wobble),
                      .sparkle = mix(from.sparkle, to.sparkle),
                      .speed = mix(from.speed, to.speed)};
}

} // namespace cv::ui
