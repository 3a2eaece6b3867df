/*
 * Paints four animation frames from nothing but the canvas, the size and a params value, so equal
 * params give the same picture. The three orbit painters share the base radii, the arc sweeps and
 * the dot helper, and turn the inner ring against the outer one at 0.65 of its angle. Angles are
 * in radians, and everything is placed around the centre of the given size. Later calls paint over
 * earlier ones, so the drawing order matters.
 */
#include "ui/identity/identity_end_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/curves.h"
#include "ui/runtime/geometry.h"

namespace cv::identity {

using ui::drawArcRing;
using ui::kPi;
using ui::withOpacity;

namespace {
double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }
double easeIn(double t) { return ui::curves::easeIn().transform(t); }
const QColor kRed = ui::argb(0xFFEF4444);

constexpr double kOuterRadius = 116;
constexpr double kInnerRadius = 99;
constexpr double kOuterSweep = 5 * kPi / 14;
constexpr double kInnerSweep = 40 * kPi / 180;

// Angle 0 lies right of the centre; -pi / 2 gives (c.x, c.y - radius), the point where the hold
// ring starts.
QPointF onCircle(QPointF c, double angle, double radius) {
    return {c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle)};
}

// A dot on an orbit: an optionally blurred halo under a sharp core.
void dot(ui::Canvas &canvas, QPointF at, const QColor &color, double haloRadius, double haloAlpha, double haloBlur,
         double coreRadius, double coreAlpha) {
    ui::Paint halo = ui::Paint::fill(withOpacity(color, clamp01(haloAlpha)));
    halo.blurSigma = haloBlur;
    canvas.drawCircle(at, haloRadius, halo);
    canvas.drawCircle(at, coreRadius, ui::Paint::fill(withOpacity(color, clamp01(coreAlpha))));
}

// The purge orbit's two rings at the given radii, turns and opacities.
void purgeRings(ui::Canvas &canvas, QPointF c, const QColor &color, double outerRadius, double innerRadius,
                double rotation, double outerAlpha, double innerAlpha) {
    // The collapse shrinks both radii towards zero, so a ring of radius 1 or less is skipped.
    if (outerRadius > 1)
        drawArcRing(
            canvas, c, [outerAlpha](int) { return outerAlpha; }, 3, color, outerRadius, rotation, 1, kOuterSweep, 0.4);
    if (innerRadius > 1)
        drawArcRing(
            canvas, c, [innerAlpha](int) { return innerAlpha; }, 4, color, innerRadius, -0.65 * rotation, 0.65,
            kInnerSweep, 0.2);
}
} // namespace

void paintOrbitDissolve(ui::Canvas &canvas, QSizeF size, const OrbitDissolvePainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double t = params.dissolve;
    const double e = easeIn(clamp01(t));
    // The rings grow to 3.2 times their size, so the outer radius goes from 116 to 371.2.
    const double g = 1 + 2.2 * e;
    // The fade runs ahead of the motion: at t = 0.5 it is 0.425, and from about t = 0.861 nothing
    // is drawn, the glow included.
    const double f = clamp01(1 - 1.15 * t);
    const double a = 2 * kPi * params.orbit;
    if (f <= 0.01) return;
    const double outer = kOuterRadius * g;
    const double inner = kInnerRadius * g;
    drawArcRing(
        canvas, c, [&](int) { return (0.18 + 0.1 * t) * f; }, 3, params.color, outer, a, 1.0, kOuterSweep, 0.4);
    drawArcRing(
        canvas, c, [&](int) { return (0.1 + 0.06 * t) * f; }, 4, params.color, inner, -0.65 * a, 0.65, kInnerSweep,
        0.2);
    dot(canvas, onCircle(c, a, outer), params.color, 4.2, 0.22 * f, 6, 1.6, 0.88 * f);
    dot(canvas, onCircle(c, -0.65 * a + 0.85 * kPi, inner), params.color, 2.8, 0.16 * f, 4, 1.1, 0.72 * f);
    // The central glow shrinks, sharpens and fades together: at t = 0.5 its radius is 35, its blur
    // 15 and its opacity 0.05.
    if (0.1 * (1 - t) > 0.01) {
        ui::Paint glow = ui::Paint::fill(withOpacity(params.color, 0.1 * (1 - t)));
        glow.blurSigma = 30 * (1 - t);
        canvas.drawCircle(c, 70 * (1 - t), glow);
    }
}

void paintPurgeOrbit(ui::Canvas &canvas, QSizeF size, const PurgeOrbitPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double p = params.progress;
    const double a = 2 * kPi * params.orbit;
    // A full hold brings the rings to opacities 0.38 and 0.22, the values the collapse starts
    // from, so their brightness does not jump between the two painters.
    purgeRings(canvas, c, params.color, kOuterRadius, kInnerRadius, a, 0.18 + 0.2 * p, 0.1 + 0.12 * p);
    dot(canvas, onCircle(c, a, kOuterRadius), params.color, 4.5, 0.18 + 0.12 * p, 0, 1.6, 0.88);
    dot(canvas, onCircle(c, -0.65 * a + 0.85 * kPi, kInnerRadius), params.color, 3, 0.14, 0, 1.1, 0.72);
}

void paintPurgeCollapse(ui::Canvas &canvas, QSizeF size, const PurgeCollapsePainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double t = params.progress;
    if (t < 0.72) {
        // The orbit reaches the centre at t = 0.65, where q is 1 and both radii and opacities are
        // down to 0.
        const double q = clamp01(t / 0.65);
        const double e = easeIn(q);
        // Squaring q makes the spin speed up: 0.8 of a turn at q = 0.5, 3.2 turns at q = 1.
        const double spin = 2 * kPi * 3.2 * q * q;
        const double h = clamp01(1 - q);
        const double outer = kOuterRadius * (1 - e);
        const double inner = kInnerRadius * (1 - e);
        purgeRings(canvas, c, params.color, outer, inner, spin, clamp01(0.38 * (1 - q)), clamp01(0.22 * (1 - q)));
        if (h > 0.01) {
            dot(canvas, onCircle(c, spin, outer), params.color, 4.5, 0.18 * h, 0, 1.6, 0.88 * h);
            dot(canvas, onCircle(c, -0.65 * spin + 0.85 * kPi, inner), params.color, 3, 0.14 * h, 0, 1.1, 0.72 * h);
        }
    }
    if (t > 0.52 && t < 0.78) {
        // A triangle over t = 0.52 to 0.78 that peaks at 0.65, just as the orbit arrives. At t =
        // 0.585 f is 0.5, so the glow has radius 14 and opacity 0.1.
        const double f = 1 - std::abs(2 * clamp01((t - 0.52) / 0.26) - 1);
        if (f > 0) {
            ui::Paint flash = ui::Paint::fill(withOpacity(params.color, 0.4 * f * f));
            flash.blurSigma = 14 * f;
            canvas.drawCircle(c, 28 * f, flash);
            canvas.drawCircle(c, 5 * f, ui::Paint::fill(ui::whiteAt(0.6 * f * f)));
        }
    }
    // Drawn last so that the black covers both orbit and flash; it deepens from t = 0.3 and is
    // opaque at t = 1.
    if (t > 0.3)
        canvas.drawRect(QRectF(QPointF(0, 0), size), ui::Paint::fill(ui::blackAt(easeIn(clamp01((t - 0.3) / 0.7)))));
}

void paintHoldProgress(ui::Canvas &canvas, QSizeF size, const HoldProgressPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = size.width() / 2 - 3;
    canvas.drawCircle(c, r, ui::Paint::stroke(ui::whiteAt(0.04), 1.8));
    const double progress = clamp01(params.progress);
    // At zero only the faint track shows, even if done is set.
    if (params.progress <= 0) return;
    // Half a hold sweeps pi, from the top to the bottom, at opacity 0.7.
    const double sweep = progress * 2 * kPi;
    canvas.drawCircleArc(
        c, r, -kPi / 2, sweep,
        ui::Paint::stroke(withOpacity(kRed, params.done ? 1.0 : 0.4 + 0.6 * progress), params.done ? 3 : 2.2));
    if (params.done) {
        ui::Paint ring = ui::Paint::stroke(withOpacity(kRed, 0.18), 8);
        ring.blurSigma = 6;
        canvas.drawCircle(c, r, ring);
        return;
    }
    const QPointF head = onCircle(c, -kPi / 2 + sweep, r);
    canvas.drawCircle(head, 4.5, ui::Paint::fill(withOpacity(kRed, 0.22)));
    canvas.drawCircle(head, 2, ui::Paint::fill(kRed));
}

} // namespace cv::identity
