#pragma once
// The mascot's eyes: one drawing per eye style, chosen by the shown mood and
// the variant. Used by the mascot painter only.

#include <QColor>
#include <QPointF>

#include "ui/runtime/canvas.h"
#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui::mascot_detail {

enum class EyeStyle { twin, happyArcs, starry, wink, puppy, teary, worried, squint, curious };

// Three moods have three eye styles each; the others always show the twin eyes.
EyeStyle eyeStyleFor(MascotState shownMood, int variant);

// The vertical scale of a blinking twin eye at animation time `T`.
double blinkFactor(MascotState mood, double T);

struct EyeSpot {
    QColor color;
    double glow = 1;
    // Animation time (mood speed applied).
    double T = 0;
    // Centre of the pair.
    QPointF centre;
    // The eye unit.
    double unit = 1;
    // Look direction in gaze units.
    QPointF look;
};

// The soft glow behind the pair and the pair itself.
void drawEyes(Canvas &canvas, const EyeSpot &spot, MascotState mood, EyeStyle style);

} // namespace cv::ui::mascot_detail
