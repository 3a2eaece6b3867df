/*
 * Paints the shell emblems from animation values the caller hands in. No state is carried from one
 * frame to the next; the statics are constant tables of sizes, angles and opacities. The loader
 * and the removed-identity emblem call the shared ring and dot helpers directly, while the status
 * emblem first picks a table by kind and feeds its rings and dots through drawRing and drawDot.
 * Shapes are painted back to front, so the order of the calls is the stacking order.
 */
#include "ui/auth/shell_painters.h"

#include <cmath>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {

Paint blurred(const QColor &colour, double sigma) {
    Paint paint = Paint::fill(colour);
    paint.blurSigma = sigma;
    return paint;
}

struct RingLook {
    int count;
    double diameter, startOffset, sweep, stroke;
    QColor colour;
    double alphaBase, alphaStep;
};

// A dot riding on a ring: distance is measured from the emblem's centre and equals half the
// diameter of the ring it follows (64 for the offline outer ring of 128), so change the two
// together.
struct DotLook {
    double distance;
    QColor glow;
    double glowAlpha;
    QColor core;
    double coreAlpha;
};

// pingSpeed counts ping cycles per orbit and pingReach is the share of the half width a ping grows
// to. The tables below name these fields in declaration order, as designated initialisers must;
// rings and dots are filled by position, so swapping two of their doubles still compiles.
struct EmblemLook {
    double pingSpeed, pingReach, pingAlpha, pingStroke;
    QColor ping;
    RingLook outer, middle, inner;
    DotLook first, second;
    double glowRadius, glowAlphaBase, glowAlphaPulse;
    QColor glow;
    bool brightCore;
};

const QColor kIndigo = argb(0xFF6366F1);
const QColor kViolet = argb(0xFF8B5CF6);
const QColor kPeriwinkle = argb(0xFFB4B7FF);
const QColor kRed = argb(0xFFEF4444);
const QColor kDarkRed = argb(0xFFB91C1C);

// To radians, the unit of the angles here: degrees(45) is about 0.785.
double degrees(double value) { return value * kPi / 180; }

// The tables are built on the first call, not at load, because they copy the colour constants
// above. Whatever is not offline gets the banned table, so a new kind needs its own branch here.
const EmblemLook &lookOf(StatusEmblem kind) {
    static const EmblemLook offline{
        .pingSpeed = 2,
        .pingReach = 1.0,
        .pingAlpha = 0.5,
        .pingStroke = 1.4,
        .ping = kPeriwinkle,
        .outer = {4, 128, 0.2, 0.98, 1.6, kIndigo, 0.34, 0.13},
        .middle = {5, 92, 0.3, degrees(36), 1.1, kViolet, 0.34, 0},
        .inner = {3, 56, 0, degrees(45), 1.0, kIndigo, 0.30, 0},
        .first = {64, kIndigo, 0.40, kPeriwinkle, 0.95},
        .second = {46, kViolet, 0.35, kViolet, 0.95},
        .glowRadius = 16,
        .glowAlphaBase = 0.18,
        .glowAlphaPulse = 0.12,
        .glow = kIndigo,
        .brightCore = true,
    };
    static const EmblemLook banned{
        .pingSpeed = 1.5,
        .pingReach = 0.85,
        .pingAlpha = 0.32,
        .pingStroke = 1.2,
        .ping = kRed,
        .outer = {3, 124, 0.25, 1.122, 1.5, kRed, 0.26, 0.10},
        .middle = {4, 88, 0.3, degrees(40), 1.0, kDarkRed, 0.28, 0},
        .inner = {3, 54, 0, degrees(45), 0.9, kRed, 0.20, 0},
        .first = {62, kRed, 0.38, kRed, 0.95},
        .second = {44, kDarkRed, 0.35, kRed, 0.90},
        .glowRadius = 18,
        .glowAlphaBase = 0.15,
        .glowAlphaPulse = 0.10,
        .glow = kRed,
        .brightCore = false,
    };
    return kind == StatusEmblem::offline ? offline : banned;
}

void drawRing(Canvas &canvas, QPointF centre, const RingLook &ring, double rotation) {
    drawArcRing(
        canvas, centre, [&ring](int i) { return ring.alphaBase + ring.alphaStep * i; }, ring.count, ring.colour,
        ring.diameter / 2, rotation, ring.stroke, ring.sweep, ring.startOffset);
}

// The soft glow goes down first and the sharp core on top of it, both at the same point on the
// circle.
void drawDot(Canvas &canvas, QPointF centre, const DotLook &dot, double angle, double glowSigma, double glowRadius,
             double coreRadius) {
    const QPointF at = pointOnCircle(centre, dot.distance, angle);
    canvas.drawCircle(at, glowRadius, blurred(withOpacity(dot.glow, dot.glowAlpha), glowSigma));
    canvas.drawCircle(at, coreRadius, Paint::fill(withOpacity(dot.core, dot.coreAlpha)));
}

} // namespace

// Values are positional, in the order of the struct's fields. The dot distance, 20, is half the
// outer diameter of 40, which keeps the dot on the outer ring; login() keeps the same relation
// with 24 and 48.
const OrbitalLoaderLook &OrbitalLoaderLook::splash() {
    static const OrbitalLoaderLook look{44, 40,  1.2, 26,   0.7,  0.16, 20,  2.8,  0.38,
                                        4,  1.3, 2.8, 0.14, 0.14, 3,    1.4, 0.38, 0.22};
    return look;
}

const OrbitalLoaderLook &OrbitalLoaderLook::login() {
    static const OrbitalLoaderLook look{52, 48,  1.2, 32,   0.8,  0.18, 24,  3,   0.4,
                                        5,  1.5, 3,   0.15, 0.15, 4,    1.6, 0.4, 0.25};
    return look;
}

// The outer ring and its dot share the angle theta, so the dot stays at a fixed place on the ring;
// the inner ring turns the other way, 1.4 times as fast.
void paintOrbitalLoader(Canvas &canvas, QSizeF size, const OrbitalLoaderPainter &params) {
    const OrbitalLoaderLook &look = params.look;
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double theta = 2 * kPi * params.t;
    drawArcRing(
        canvas, centre, [](int i) { return 0.2 + 0.12 * i; }, 3, params.outer, look.outerDiameter / 2, theta,
        look.outerStroke, degrees(72));
    drawArcRing(
        canvas, centre, [&look](int) { return look.innerAlpha; }, 4, params.inner, look.innerDiameter / 2, -1.4 * theta,
        look.innerStroke, degrees(45));
    drawOrbitDot(canvas, centre, params.outer, theta, 0.95, look.dotCoreRadius, look.dotGlowAlpha, look.dotGlowBlur,
                 look.dotGlowRadius, look.dotDistance);
    // s swings between 0 and 1 twice per turn, starting at 0.5: t = 1/8 gives 1 and t = 3/8 gives
    // 0. Halo and core both use it, so they brighten together.
    const double s = 0.5 + 0.5 * std::sin(2 * theta);
    canvas.drawCircle(centre, look.centreGlowRadius,
                      blurred(withOpacity(params.inner, look.centreGlowAlphaBase + look.centreGlowAlphaPulse * s),
                              look.centreGlowBlur));
    canvas.drawCircle(centre, look.centreCoreRadius,
                      Paint::fill(whiteAt(look.centreCoreAlphaBase + look.centreCoreAlphaPulse * s)));
}

// Ping sizes come from the width alone, while ring and dot sizes are fixed, so the tables fit a
// square of the intended size and do not scale with it.
void paintStatusEmblem(Canvas &canvas, QSizeF size, const StatusEmblemPainter &params) {
    const EmblemLook &look = lookOf(params.kind);
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double half = size.width() / 2;
    const double theta = 2 * kPi * params.orbit;
    const double phi = -1.35 * theta;
    const double p = params.pulse;

    // Two pings half a cycle apart. Offline at orbit 0.2 and width 160: m is 0.4 and 0.9, giving
    // radii 32 and 72 and opacities 0.30 and 0.05. A ping has faded to nothing when m wraps to 0.
    // Speeds in steps of 0.5 keep the orbit's own wrap smooth: at 1.5 the two pings just swap
    // places.
    for (int i = 0; i < 2; ++i) {
        const double m = std::fmod(i / 2.0 + look.pingSpeed * params.orbit, 1.0);
        canvas.drawCircle(centre, m * half * look.pingReach,
                          Paint::stroke(withOpacity(look.ping, (1 - m) * look.pingAlpha), look.pingStroke));
    }
    drawRing(canvas, centre, look.outer, theta);
    drawRing(canvas, centre, look.middle, phi);
    drawRing(canvas, centre, look.inner, 1.15 * theta);
    drawDot(canvas, centre, look.first, theta, 6, 5, 2.2);
    // Follows the middle ring's angle; the added half turn starts it opposite the first dot.
    drawDot(canvas, centre, look.second, phi + kPi, 5, 4, 1.7);
    // As the pulse goes from 0 to 1 the radius grows by 6 and the opacity rises with it, for
    // offline from 16 to 22 and from 0.18 to 0.30.
    canvas.drawCircle(centre, look.glowRadius + 6 * p,
                      blurred(withOpacity(look.glow, look.glowAlphaBase + look.glowAlphaPulse * p), 14));
    if (look.brightCore) {
        canvas.drawCircle(centre, 5, blurred(withOpacity(kPeriwinkle, 0.6 + 0.3 * p), 4));
        canvas.drawCircle(centre, 2.6, Paint::fill(whiteAt(0.85 + 0.15 * p)));
    }
}

// The two rings have the geometry of the banned emblem's outer and middle ones (radii 62 and 44,
// sweeps of about 1.122 and 40 degrees) in indigo and violet. The numbers are written out here, so
// edits to the tables above do not reach this emblem.
void paintRemovedOrbit(Canvas &canvas, QSizeF size, const RemovedOrbitPainter &params) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double half = size.width() / 2;
    const double o = params.orbit;
    const double q = params.pulse;
    for (int i = 0; i < 2; ++i) {
        const double m = std::fmod(i / 2.0 + 1.5 * o, 1.0);
        canvas.drawCircle(centre, 0.85 * half * m, Paint::stroke(withOpacity(kIndigo, 0.32 * (1 - m)), 1.2));
    }
    drawArcRing(
        canvas, centre, [](int i) { return 0.26 + 0.1 * i; }, 3, kIndigo, 62, 2 * kPi * o, 1.5, 5 * kPi / 14, 0.25);
    drawArcRing(
        canvas, centre, [](int) { return 0.28; }, 4, kViolet, 44, -1.35 * 2 * kPi * o, 1, 2 * kPi / 9, 0.3);
    drawOrbitDot(canvas, centre, kIndigo, 2 * kPi * o, 0.95, 2.2, 0.38, 6, 5, 62);
    canvas.drawCircle(centre, 18 + 6 * q, blurred(withOpacity(kIndigo, 0.15 + 0.1 * q), 14));
}

// Both stops carry the same colour, so just the opacity falls off, reaching 0 exactly at the rim
// of the circle. The size merely sets the centre; the disc keeps its own diameter.
void paintGlowDisc(Canvas &canvas, QSizeF size, const GlowDiscPainter &params) {
    const QPointF centre(size.width() / 2, size.height() / 2);
    const double radius = params.diameter / 2;
    Paint paint = Paint::fill(Qt::white);
    paint.shader = Shader::radialGradient(
        centre, radius, {{0, withOpacity(params.colour, params.alpha)}, {1, withOpacity(params.colour, 0)}});
    canvas.drawCircle(centre, radius, paint);
}

} // namespace cv::ui
