/*
 * Picks the mascot's resting corner, its gaze and the ring's shape from the target's proportions
 * and the room around it, and computes single steps of the glide. Neither function keeps state, so
 * the caller passes the last position back in.
 */
#include "ui/tour/scenes/mascot_pointer_layout.h"

#include "ui/tour/scenes/mascot_coach_layout.h"

namespace cv::ui {

namespace {

constexpr double kSize = MascotPointerLayout::kMascotSize;
constexpr double kHalf = kSize / 2;
constexpr double kWideAspect = 1.6;
constexpr double kGlideFraction = 0.1;

} // namespace

MascotPointerLayout mascotPointerLayout(QRectF target, QSizeF screen) {
    const double w = target.width();
    const double h = target.height();
    const double aspect = h == 0 ? 1.0 : w / h;
    MascotPointerLayout layout;
    layout.circleRing = aspect > 0.75 && aspect < 1.33;
    double left = 0;
    double top = 0;
    if (aspect >= kWideAspect) {
        left = target.center().x() - kHalf;
        // Sitting above needs the mascot's 120 pixels plus 24: a target at 150 puts it at 26, one
        // at 144 sends it below.
        if (target.top() > 24 + kSize) {
            top = target.top() - (kSize + 4);
            layout.gaze = QPointF(0, 1);
        } else {
            top = target.bottom() + 4;
            layout.gaze = QPointF(0, -1);
        }
    } else {
        const double roomLeft = target.left();
        const double roomRight = screen.width() - target.right();
        // The side with more room wins: a target from 300 to 340 on a 400 wide screen puts the
        // mascot at 170, left of it.
        if (roomLeft <= roomRight) {
            left = target.right() + 10;
            layout.gaze = QPointF(-1, 0);
        } else {
            left = target.left() - (kSize + 10);
            layout.gaze = QPointF(1, 0);
        }
        top = target.center().y() - kHalf;
    }
    layout.rest =
        QPointF(limitTo(left, 8, screen.width() - (kSize + 8)), limitTo(top, 8, screen.height() - (kSize + 8)));
    return layout;
}

QPointF mascotPointerGlide(std::optional<QPointF> smoothed, QPointF start, QPointF rest) {
    if (!smoothed) return start;
    return *smoothed + (rest - *smoothed) * kGlideFraction;
}

} // namespace cv::ui
