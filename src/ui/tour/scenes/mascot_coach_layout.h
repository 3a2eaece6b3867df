#pragma once
// Where the coach puts its mascot, bubble and skip button for a target
// rectangle and a screen size: pure decisions, kept apart so they can be
// checked case by case.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace cv::ui {

struct MascotCoachLayout {
    static constexpr double kMascotSize = 150;
    double left = 0;
    double top = 0;
    double size = kMascotSize;
    std::optional<QPointF> gaze;
    bool bubbleAbove = false;
    bool operator==(const MascotCoachLayout &) const = default;
};

// `rect`: the effective target rectangle (none for a step that only talks);
// `slotCentre`: where the mascot stands without a target, when known.
MascotCoachLayout mascotCoachLayout(std::optional<QRectF> rect, std::optional<QPointF> slotCentre, QSizeF screen);

struct CoachBubblePlacement {
    double width = 0;
    double left = 0;
    // -1..1, so the tail points at the mascot.
    double tailAlign = 0;
    bool operator==(const CoachBubblePlacement &) const = default;
};

CoachBubblePlacement coachBubblePlacement(const MascotCoachLayout &layout, double screenWidth);

// The bubble's top edge: above the mascot (bottom 6 px over its top) or
// below it, given the bubble's height.
double coachBubbleTop(const MascotCoachLayout &layout, double bubbleHeight);

// Whether the skip button (upper right) would cover the target, so it moves
// to the upper left.
bool coachSkipCollides(std::optional<QRectF> rect, double screenWidth);

// `value` limited to lo..hi; on a screen too small for the bounds to hold,
// the lower bound wins so the mascot stays reachable at the top left.
double limitTo(double value, double lo, double hi);

} // namespace cv::ui
