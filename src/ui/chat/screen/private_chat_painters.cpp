/*
 * Draws the moving arcs and the dot around a photo, all from one angle computed once per paint;
 * the inner ring gets that angle negated, which makes it turn the other way.
 */
#include "ui/chat/screen/private_chat_painters.h"

#include <cmath>
#include <numbers>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::chat {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

// Orbit 0.25 with reaction 1 gives 0.4 of a turn, about 2.51 radians. Orbit 0 and 1 lie exactly
// one turn apart, so a repeating orbit shows no jump.
double privateOrbitalRotation(double orbit, double reaction) { return (orbit + 0.15 * reaction) * 2 * kPi; }

void paintPrivateLargeOrbital(ui::Canvas &canvas, QSizeF size, const PrivateLargeOrbitalPainter &params) {
    const QPointF center(size.width() / 2, size.height() / 2);
    const double a = privateOrbitalRotation(params.orbit, params.reaction);
    ui::drawArcRing(
        canvas, center, [](int i) { return 0.14 + 0.06 * i; }, 3, params.color,
        PrivateLargeOrbitalPainter::kOuterRadius, a, 1.0, 5 * kPi / 12, 0.3);
    ui::drawArcRing(
        canvas, center, [](int) { return 0.08; }, 4, params.color, PrivateLargeOrbitalPainter::kInnerRadius, -a, 0.6,
        kPi / 4.2, 0.55);
    ui::drawOrbitDot(canvas, center, params.color, a, 0.55, 1.4, 0.22, 5, 3, PrivateLargeOrbitalPainter::kOuterRadius);
}

} // namespace cv::chat
