/*
 * Draws the two orbits as arcs around the centre of the given size, turning phases of 0 to 1 into
 * angles. Neither function keeps state, so the same parameters give the same picture.
 */
#include "ui/safespace/screen/safespace_painters.h"

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::safespace {

using ui::kPi;

void paintSafespaceConnectionOrbit(ui::Canvas &canvas, QSizeF size, const SafespaceConnectionOrbitPainter &params) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double rotation = params.phase * 2 * kPi;
    const double radius = SafespaceConnectionOrbitPainter::kRadius;
    ui::drawArcRing(
        canvas, centre, [](int) { return 0.45; }, 3, params.color, radius, rotation, 0.8, 2 * kPi / 7);
    // Shares the arcs' rotation, so the dot keeps its place relative to them.
    ui::drawOrbitDot(canvas, centre, params.color, rotation, 0.8, 1.1, 0.25, 3, 2.2, radius);
}

void paintSafespaceAvatarOrbital(ui::Canvas &canvas, QSizeF size, const SafespaceAvatarOrbitalPainter &params) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double rotation = params.orbitPhase * 2 * kPi;
    const double radius = SafespaceAvatarOrbitalPainter::kRadius;
    // Comes first so that it lies under the arcs. Over a pulse its radius grows from 26 to 28 and
    // its opacity from 0.04 to 0.08.
    if (params.highlighted) {
        ui::Paint halo = ui::Paint::fill(ui::withOpacity(params.color, 0.04 + 0.04 * params.pulse));
        halo.blurSigma = 8;
        canvas.drawCircle(centre, radius + 2 * params.pulse, halo);
    }
    const bool lit = params.highlighted;
    ui::drawArcRing(
        canvas, centre, [lit](int i) { return lit ? 0.25 + 0.07 * i : 0.07 + 0.02 * i; }, 3, params.color, radius,
        rotation, 0.8, 2 * kPi / 5.2, 0.3);
    if (lit) ui::drawOrbitDot(canvas, centre, params.color, rotation, 0.7, 1, 0.16, 3, 1.8, radius);
}

} // namespace cv::safespace
