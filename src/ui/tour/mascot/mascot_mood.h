#pragma once
// The mascot's moods as pure numbers: for a mood, an idle motion and a moment
// it yields the seven animated values the painter turns into glow, size,
// position, deformation, sparkles and animation speed. Evaluated once per
// frame (twice during a mood change); nothing here holds state.

#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui {

struct MascotMood {
    // Opacity factor of halo, ripples, body, rim, highlight, eyes and comets (0..1).
    double glow = 1;
    // Factor on the body radius.
    double scale = 1;
    // Body centre offsets as fractions of the canvas height / width (down, right).
    double offsetY = 0;
    double offsetX = 0;
    // Body deformation, 0..1.
    double wobble = 0;
    // Sparkles around the body, 0..1.
    double sparkle = 0;
    // Multiplier of the painter's animation time (not the sparkles').
    double speed = 1;

    bool operator==(const MascotMood &) const = default;
};

// `time`: the mascot's clock in seconds; `timeInState`: seconds since it
// entered `state`.
MascotMood moodFor(MascotState state, MascotMotion motion, double time, double timeInState);

// Every field from + (to - from) * x; x is not clamped.
MascotMood blendMascotMood(const MascotMood &from, const MascotMood &to, double x);

namespace mascot_detail {
// The curves of each mood before the idle motion is laid over them.
MascotMood baseMoodFor(MascotState state, double time, double timeInState);
MascotMood talkMood(double time);
MascotMood applyMotion(MascotMood mood, MascotMotion motion, double time);
} // namespace mascot_detail

} // namespace cv::ui
