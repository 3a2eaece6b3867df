/*
 * Draws three arc rings and two dots around the centre of the given size, with progress alone
 * deciding how far they have turned.
 */
#include "ui/dashboard/dashboard_orbit_painter.h"

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::dashboard {

using ui::kPi;

void paintDashboardOrbit(ui::Canvas &canvas, QSizeF size, const DashboardOrbitPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double t = params.progress;
    ui::drawArcRing(
        canvas, c, [](int i) { return 0.2 + 0.06 * i; }, 3, params.color, 88, 2 * kPi * t, 1.1, 5 * kPi / 13);
    ui::drawArcRing(
        canvas, c, [](int) { return 0.11; }, 4, params.color, 76, -2 * kPi * t, 0.7, 5 * kPi / 21);
    // The angles change by whole turns over a cycle, here by two, so progress 1 looks like
    // progress 0 and the loop repeats without a jump.
    ui::drawArcRing(
        canvas, c, [](int) { return 0.08; }, 5, params.color, 65, 4 * kPi * t, 0.5, 2 * kPi / 11);
    // Halo radius 4.5 at 0.2 and core 1.5 at 0.9; the halo is soft.
    ui::drawOrbitDot(canvas, c, params.color, 2 * kPi * t, 0.9, 1.5, 0.2, ui::blurSigmaFromRadius(4.5), 4.5, 88);
    ui::drawOrbitDot(canvas, c, params.color, -2 * kPi * t + 0.7 * kPi, 0.6, 1, 0.14, ui::blurSigmaFromRadius(3), 3,
                     76);
}

} // namespace cv::dashboard
