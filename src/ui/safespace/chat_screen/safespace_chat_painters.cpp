/*
 * Draws two concentric rings of arcs from a single progress value, giving the inner ring the
 * negated angle so that they turn against each other.
 */
#include "ui/safespace/chat_screen/safespace_chat_painters.h"

#include <cmath>
#include <numbers>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::safespace {

namespace {
constexpr double kPi = std::numbers::pi;
} // namespace

void paintSafespaceMiniOrbital(ui::Canvas &canvas, QSizeF size, const SafespaceMiniOrbitalPainter &params) {
    const QPointF center(size.width() / 2, size.height() / 2);
    // Progress 0 to 1 is one whole turn, so a repeating animation wraps without a jump; 0.25 gives
    // a quarter turn.
    const double turn = 2 * kPi * params.progress;
    ui::drawArcRing(
        canvas, center, [](int) { return 0.45; }, 4, params.color, SafespaceMiniOrbitalPainter::kOuterRadius, turn, 0.9,
        2 * kPi / 7, 0, Qt::FlatCap);
    ui::drawArcRing(
        canvas, center, [](int) { return 0.22; }, 3, params.color, SafespaceMiniOrbitalPainter::kInnerRadius, -turn,
        0.6, kPi / 5, 0, Qt::FlatCap);
}

} // namespace cv::safespace
