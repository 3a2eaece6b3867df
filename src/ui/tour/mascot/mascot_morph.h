#pragma once
// A mood change blends the mood being left into the new one over 0.85 s.
// A change during a running morph starts a new morph from the old target
// mood (not from the blended look).

#include <QColor>
#include <optional>

#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/mascot/mascot_painter.h"

namespace cv::ui {

struct MascotMorph {
    static constexpr double kSeconds = 0.85;

    MascotState state = MascotState::idle;
    std::optional<MascotState> previous;
    // Clock readings when the present and the previous state began.
    double stateStart = 0;
    double previousStart = 0;

    // Starts a morph to `next` at `clock` (nothing when it is the present state).
    void change(MascotState next, double clock);
    // Linear progress at `clock`: 1 when there is nothing to blend from.
    double rawBlend(double clock) const;
    // Whether the previous mood still shows at `clock`.
    bool showsPrevious(double clock) const { return previous.has_value() && rawBlend(clock) < 1; }
};

// The frame the painter draws at `clock`.
MascotFrame buildMascotFrame(const MascotMorph &morph, MascotMotion motion, const QColor &color, int variant,
                             double clock);

} // namespace cv::ui
