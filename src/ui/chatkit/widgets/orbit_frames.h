#pragma once
// The idle orbits of the chat screens turn slowly and for ever: drawn at the
// display's rate they keep the page repainting 60 times a second. A frames
// controller follows a running loop at a fixed number of frames a second, so
// each drawing repaints only as often as its motion needs.

#include "ui/runtime/animation_controller.h"

namespace cv::ui {

// Frames a second of the chat screens' idle drawings: the slow turns look the
// same at these rates.
struct OrbitFps {
    // The profile and header photo orbits: a dot moving a pixel or two a step.
    static constexpr int photo = 30;
    // The send button's small rings move about a pixel a step.
    static constexpr int send = 15;
    // The composer pill's soft rim highlight.
    static constexpr int pill = 10;
};

// Sets `frames` to the value of `loop` whenever `loop` enters a new frame of
// `fps` (frames are counted over `loop`'s duration). Follows for as long as
// `frames` lives.
void followAtFps(AnimationController *loop, AnimationController *frames, int fps);

} // namespace cv::ui
