/*
 * Turns colours, angles, box positions and shadow settings into the values Qt's painting calls
 * take. The functions share no state; for shadows, shadowReach rounds up what shadowExtent derives
 * from the sigma of blurSigmaFromRadius.
 */
#include "ui/runtime/geometry.h"

#include <algorithm>
#include <cmath>

namespace cv::ui {

QColor withOpacity(const QColor &color, double opacity) {
    QColor result = color;
    // Rounds to the nearest step: 0.72 gives 183.6, stored as 184.
    result.setAlpha(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return result;
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    // A t outside 0..1 extrapolates, hence the clamp: 100 to 200 at t = 2 gives 300, cut to 255.
    auto channel = [t](int x, int y) { return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

double blurSigmaFromRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0.0; }

double toDegrees(double radians) { return radians * 180.0 / kPi; }

// The minus sign flips the direction: π/2 becomes -1440.
int toQtArcAngle(double radians) { return static_cast<int>(std::lround(-toDegrees(radians) * 16.0)); }

QPointF pointOnCircle(const QPointF &center, double radius, double angle) {
    return center + QPointF(std::cos(angle), std::sin(angle)) * radius;
}

QPointF boxPosition(const QSizeF &size, double x, double y) {
    return QPointF((x + 1.0) / 2.0 * size.width(), (y + 1.0) / 2.0 * size.height());
}

QMarginsF shadowExtent(const BoxShadow &shadow) {
    // A negative spread can outweigh the blur, so the reach stops at zero. Blur radius 10 without
    // spread reaches 18.82; a y offset of 4 makes that 14.82 above and 22.82 below.
    const double reach = std::max(0.0, shadow.spread + 3.0 * blurSigmaFromRadius(shadow.blurRadius));
    return QMarginsF(std::max(0.0, reach - shadow.offset.x()), std::max(0.0, reach - shadow.offset.y()),
                     std::max(0.0, reach + shadow.offset.x()), std::max(0.0, reach + shadow.offset.y()));
}

QMargins shadowReach(const BoxShadow &shadow) {
    const QMarginsF extent = shadowExtent(shadow);
    return QMargins(static_cast<int>(std::ceil(extent.left())), static_cast<int>(std::ceil(extent.top())),
                    static_cast<int>(std::ceil(extent.right())), static_cast<int>(std::ceil(extent.bottom())));
}

} // namespace cv::ui
