/*
 * Computes positions from plain numbers and keeps no state. mascotCoachLayout places the mascot
 * first; its result then feeds coachBubblePlacement for width, left edge and tail, and
 * coachBubbleTop once the bubble's height is known. The skip button's check depends only on the
 * target and the screen width.
 */
#include "ui/tour/scenes/mascot_coach_layout.h"

#include <algorithm>

namespace cv::ui {

namespace {

constexpr double kHalf = MascotCoachLayout::kMascotSize / 2;
// A target whose top lies this low leaves room for the mascot above it.
constexpr double kRoomAbove = 174;
constexpr double kBubbleMaxWidth = 320;
constexpr double kBubbleMargin = 24;
constexpr double kTailAlignLimit = 0.82;

} // namespace

// std::clamp must not be called with lo above hi, which a small screen can cause; this order of
// min and max is defined for that case too.
double limitTo(double value, double lo, double hi) { return std::max(lo, std::min(value, hi)); }

MascotCoachLayout mascotCoachLayout(std::optional<QRectF> rect, std::optional<QPointF> slotCentre, QSizeF screen) {
    const double w = screen.width();
    const double h = screen.height();
    MascotCoachLayout layout;
    if (!rect) {
        const QPointF centre = slotCentre.value_or(QPointF(w / 2, 0.3 * h + kHalf));
        layout.left = centre.x() - kHalf;
        layout.top = centre.y() - kHalf;
        return layout;
    }
    layout.left = limitTo(rect->center().x() - kHalf, 8, w - 158);
    // With a target top of 300 on a screen 800 high, the mascot's top is 144 and its bottom 294,
    // leaving a gap of 6.
    if (rect->top() >= kRoomAbove) {
        layout.top = limitTo(rect->top() - 156, 40, h - 150);
        layout.gaze = QPointF(0, 1);
        layout.bubbleAbove = true;
    } else {
        layout.top = limitTo(rect->bottom() + 6, 40, h - 150);
        layout.gaze = QPointF(0, -1);
        layout.bubbleAbove = false;
    }
    return layout;
}

CoachBubblePlacement coachBubblePlacement(const MascotCoachLayout &layout, double screenWidth) {
    CoachBubblePlacement placement;
    placement.width = std::min(screenWidth - 2 * kBubbleMargin, kBubbleMaxWidth);
    const double mascotCentreX = layout.left + kHalf;
    placement.left =
        limitTo(mascotCentreX - placement.width / 2, kBubbleMargin, screenWidth - placement.width - kBubbleMargin);
    // Maps the mascot's centre to -1..1 across the bubble. On a 375 px screen with the mascot at
    // left 8, its centre is 83 and the bottom-limited bubble starts at 24, giving 2 * 59 / 320 -
    // 1, about -0.63.
    placement.tailAlign = placement.width > 0 ? std::clamp(2 * (mascotCentreX - placement.left) / placement.width - 1,
                                                           -kTailAlignLimit, kTailAlignLimit)
                                              : 0.0;
    return placement;
}

double coachBubbleTop(const MascotCoachLayout &layout, double bubbleHeight) {
    return layout.bubbleAbove ? layout.top - 6 - bubbleHeight : layout.top + 156;
}

bool coachSkipCollides(std::optional<QRectF> rect, double screenWidth) {
    if (!rect) return false;
    const QRectF grown = rect->adjusted(-16, -16, 16, 16);
    return grown.right() > screenWidth - 136 && grown.left() < screenWidth - 16 && grown.bottom() > 44 &&
           grown.top() < 88;
}

} // namespace cv::ui
