/*
 * Draws one frame of the orbit or of the loader from a plain parameter struct and keeps no state
 * between calls. Rotation comes in as turns and is converted to an angle that drives the rings and
 * dots, some of them backwards or at double speed.
 */
#include "ui/roulette/screen/roulette_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::roulette {

using ui::kPi;

void paintRouletteOrbit(ui::Canvas &canvas, QSizeF size, const RouletteOrbitalPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    if (p.ripple > 0) {
        for (int i = 0; i < 3; ++i) {
            // The circles run a third of a cycle apart: at ripple 0.5, t is 0.5, 0.83 and 0.16,
            // which gives radii 90, 109.8 and 69.6, fainter the wider they are.
            const double t = std::fmod(0.33 * i + p.ripple, 1.0);
            const double alpha = 0.35 * std::clamp(1 - t, 0.0, 1.0);
            canvas.drawCircle(c, 60 + 60 * t, ui::Paint::stroke(ui::withOpacity(p.color, alpha), 0.8));
        }
    }
    // The orbit area's Box repeats this angle, the radii 104 and 86 and the second dot's offset to
    // find what to repaint; change them together.
    const double a = (p.rotation + 0.15 * p.photoBump) * 2 * kPi;
    ui::drawArcRing(
        canvas, c,
        [&](int i) {
            if (p.mutual) return 0.55 + 0.1 * i;
            return p.found ? 0.12 + 0.05 * i : 0.28 + 0.06 * i;
        },
        3, p.color, 104, a, 1.2, 5 * kPi / 12, 0.3);
    const double middle = p.mutual ? 0.28 : (p.found ? 0.07 : 0.14);
    ui::drawArcRing(
        canvas, c, [middle](int) { return middle; }, 4, p.color, 86, -a, 0.7, 5 * kPi / 21, 0.55);
    const double inner = p.found ? 0.05 : 0.1;
    ui::drawArcRing(
        canvas, c, [inner](int) { return inner; }, 5, p.color, 68, 2 * a, 0.5, kPi / 6, 0);

    if (!p.found) {
        const double start = std::fmod(a, 2 * kPi);
        const double sweep = 0.55 * kPi;
        ui::Paint scan = ui::Paint::stroke(p.color, 0.6);
        // The gradient covers the swept span only: stops over the full turn.
        const double span = sweep / (2 * kPi);
        // The sweep is 0.275 of a turn, so the brightest stop sits at the arc's leading end.
        scan.shader = ui::Shader::sweepGradient(c, start,
                                                {{0, ui::withOpacity(p.color, 0)},
                                                 {span, ui::withOpacity(p.color, 0.22)},
                                                 {1, ui::withOpacity(p.color, 0)}});
        canvas.drawCircleArc(c, 104, start, sweep, scan);
    }

    ui::drawOrbitDot(canvas, c, p.color, a, p.found ? 0.55 : 0.92, 1.8, 0.3, 6, 4, 104);
    ui::drawOrbitDot(canvas, c, p.color, -a + 1.1 * kPi, p.found ? 0.35 : 0.7, 1, 0.18, 4, 2.5, 86);
}

void paintRouletteSearchLoader(ui::Canvas &canvas, QSizeF size, const RouletteSearchLoaderPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double a = p.rotation * 2 * kPi;
    ui::drawArcRing(
        canvas, c, [](int i) { return 0.2 + 0.12 * i; }, 3, p.color, 17, a, 1.1, 0.4 * kPi);
    ui::drawArcRing(
        canvas, c, [](int) { return 0.15; }, 4, p.color, 11, -a, 0.6, kPi / 4);
    ui::drawOrbitDot(canvas, c, p.color, a, 0.92, 1.2, 0.38, 4, 2.5, 17);
    // Maps the sine to 0..1, two pulses per turn: the glow's opacity runs from 0.12 to 0.24, the
    // core's from 0.35 to 0.55.
    const double s = 0.5 * std::sin(2 * a) + 0.5;
    ui::Paint glow = ui::Paint::fill(ui::withOpacity(p.color, s * 0.12 + 0.12));
    glow.blurSigma = 3;
    canvas.drawCircle(c, 2.5, glow);
    canvas.drawCircle(c, 1.2, ui::Paint::fill(ui::whiteAt(s * 0.2 + 0.35)));
}

} // namespace cv::roulette
