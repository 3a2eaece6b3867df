/*
 * Paints the avatar's orbit ring, the submit loader, the orbit implosion and the add mark, as
 * plain functions of a canvas, a size and parameters. Nothing is kept between frames, so the
 * caller animates by passing a new progress. For the ring and the loader, progress 0 to 1 is one
 * full turn of the main angle; the implosion reads it as a timeline of overlapping stages. Later
 * drawing covers earlier, so the order of calls matters.
 */
#include "ui/identity/identity_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"

namespace cv::identity {

using ui::drawArcRing;
using ui::drawOrbitDot;
using ui::kPi;

namespace {
double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }
// The standard ease-in (cubic Bézier 0.42, 0, 1, 1).
double easeIn(double t) { return ui::curves::easeIn().transform(t); }
} // namespace

void paintIdentityAvatarRing(ui::Canvas &canvas, QSizeF size, const IdentityAvatarRingPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = size.width() / 2;
    const double a = 2 * kPi * params.progress;
    drawArcRing(
        canvas, c, [](int i) { return 0.2 + 0.08 * i; }, 3, params.color, 0.96 * r, a, 1.2, 0.4 * kPi, 0.2);
    drawArcRing(
        canvas, c, [](int) { return 0.1; }, 4, params.color, 0.82 * r, -a, 0.7, 5 * kPi / 21, 0.5);
    drawOrbitDot(canvas, c, params.color, a, 0.92, 1.6, 0.28, 5, 3.5, 0.96 * r);
    drawOrbitDot(canvas, c, params.color, -a + 1.3 * kPi, 0.62, 1, 0.16, 3, 2.2, 0.82 * r);
}

void paintIdentitySubmitLoader(ui::Canvas &canvas, QSizeF size, const IdentitySubmitLoaderPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double a = 2 * kPi * params.progress;
    // The 20 and 13 here are fixed, unlike the avatar ring's radii: `size` sets the centre alone,
    // and a box much smaller than 48 px would be overdrawn.
    drawArcRing(
        canvas, c, [](int i) { return 0.25 + 0.14 * i; }, 3, params.color, 20, a, 1.2, 0.4 * kPi);
    drawArcRing(
        canvas, c, [](int) { return 0.14; }, 4, params.color, 13, -1.35 * a, 0.7, kPi / 4);
    drawOrbitDot(canvas, c, params.color, a, 0.95, 1.2, 0.32, 4, 2.5, 20);
}

void paintIdentityOrbitImplosion(ui::Canvas &canvas, QSizeF size, const IdentityOrbitImplosionPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double p = params.progress;
    const double o = params.orbitPhase;
    if (p < 0.65) {
        const double k = easeIn(clamp01(p / 0.65));
        const double radius = 104 * (1 - k);
        // Fades the arcs in up to p = 0.3 and out again by 0.65: p = 0.15 and p = 0.475 both give
        // 0.5.
        const double f = p < 0.3 ? p / 0.3 : 1 - clamp01((p - 0.3) / 0.35);
        if (radius > 1 && f > 0) {
            // Adds 9p² + p turns to the orbit's phase: none at p = 0, so the motion starts where
            // the orbit stood, then speeds up to reach 2.75 added turns at p = 0.5.
            const double b = 2 * kPi * (o + (9 * p + 1) * p);
            drawArcRing(
                canvas, c, [f](int i) { return f * (0.28 + 0.06 * i); }, 3, params.color, radius, b, 1.2, 5 * kPi / 12,
                0.3);
            drawArcRing(
                canvas, c, [f](int) { return 0.14 * f; }, 4, params.color, 0.83 * radius, -b, 0.7, 5 * kPi / 21, 0.55);
            drawArcRing(
                canvas, c, [f](int) { return 0.1 * f; }, 5, params.color, 0.65 * radius, 2 * b, 0.5, kPi / 6);
            drawOrbitDot(canvas, c, params.color, b, 0.9 * f, 1.5, 0.3 * f, 5, 3.5, radius);
        }
    }
    if (p > 0.45 && p < 0.72) {
        // Runs from 0 to 1 over this stage. sin(πu) is 0 at both ends, so the flash neither pops
        // in nor out; it peaks at p = 0.585.
        const double u = clamp01((p - 0.45) / 0.27);
        ui::Paint flash = ui::Paint::fill(ui::withOpacity(params.color, 0.65 * std::sin(kPi * u)));
        flash.blurSigma = 24;
        canvas.drawCircle(c, 10 + 35 * u, flash);
    }
    if (p > 0.55 && p < 0.75) {
        const double u = clamp01((p - 0.55) / 0.2);
        // Peaks at p = 0.65, just as the arcs have shrunk to radius 0.
        const double s = std::sin(kPi * u);
        ui::Paint glow = ui::Paint::fill(ui::whiteAt(0.2 * s));
        glow.blurSigma = 10;
        canvas.drawCircle(c, 9 + 5 * s, glow);
        canvas.drawCircle(c, 1 + 5 * s, ui::Paint::fill(ui::whiteAt(0.95 * s)));
    }
    if (p > 0.68) {
        // Painted last so that it covers everything, and fully black at p = 1.
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(ui::blackAt(easeIn(clamp01((p - 0.68) / 0.32)))));
    }
}

void paintIdentityAddPhoto(ui::Canvas &canvas, QSizeF size, const IdentityAddPhotoPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    canvas.drawCircleArc(c, 24, 0.55 * kPi, 1.9 * kPi, ui::Paint::stroke(ui::withOpacity(params.color, 0.28), 1.1));
    canvas.drawCircleArc(c, 16, -0.4 * kPi, 1.4 * kPi, ui::Paint::stroke(ui::withOpacity(params.color, 0.15), 0.7));
    const ui::Paint plus = ui::Paint::stroke(ui::withOpacity(params.color, 0.5), 1.5);
    canvas.drawLine(c - QPointF(9, 0), c + QPointF(9, 0), plus);
    canvas.drawLine(c - QPointF(0, 9), c + QPointF(0, 9), plus);
}

} // namespace cv::identity
