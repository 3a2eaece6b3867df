/*
 * Turns a change of mood and the view's clock into the frame the painter draws. A change only
 * records states and their start times; the progress is worked out from the clock on each call, so
 * nothing has to be ticked. While a morph runs, both moods are evaluated at their own ages and
 * mixed with the eased progress.
 */
#include "ui/tour/mascot/mascot_morph.h"

#include <algorithm>

#include "ui/runtime/curves.h"

namespace cv::ui {

void MascotMorph::change(MascotState next, double clock) {
    if (next == state) return;
    // The old state and its start must be copied before they are overwritten, or the mood being
    // left would restart at age 0. `previous` stays set after the morph ends; showsPrevious() is
    // what hides it then.
    previous = state;
    previousStart = stateStart;
    state = next;
    stateStart = clock;
}

double MascotMorph::rawBlend(double clock) const {
    if (!previous) return 1;
    // With 0.85 s for a morph, 0.425 s after the change gives 0.5. The clamp holds a clock before
    // stateStart at 0.
    return std::clamp((clock - stateStart) / kSeconds, 0.0, 1.0);
}

MascotFrame buildMascotFrame(const MascotMorph &morph, MascotMotion motion, const QColor &color, int variant,
                             double clock) {
    const bool showsPrevious = morph.showsPrevious(clock);
    const double raw = showsPrevious ? morph.rawBlend(clock) : 1.0;
    const double blend = cubicBezier(0.645, 0.045, 0.355, 1, raw); // ease-in-out cubic
    MascotMood mood = moodFor(morph.state, motion, clock, clock - morph.stateStart);
    if (showsPrevious)
        mood = blendMascotMood(moodFor(*morph.previous, motion, clock, clock - morph.previousStart), mood, blend);
    return MascotFrame{.color = color,
                       .state = morph.state,
                       .previous = showsPrevious ? morph.previous : std::nullopt,
                       .blend = showsPrevious ? blend : 1.0,
                       .variant = variant,
                       .time = clock,
                       .mood = mood,
                       .transition = MascotTransition::morph,
                       .rawBlend = raw};
}

} // namespace cv::ui
