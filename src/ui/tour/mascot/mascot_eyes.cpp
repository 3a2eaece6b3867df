/*
 * Draws one pair of eyes on a canvas, picking the drawing by style. A caller turns mood and
 * variant into a style with eyeStyleFor, then passes it to drawEyes, which lays a soft glow and
 * hands over to the matching helper. Lengths are multiples of the spot's unit and opacities are
 * multiplied by its glow, so a pair scales and fades as a whole. Only the twin eyes follow the
 * look direction and blink; the teary style also moves with animation time.
 */
#include "ui/tour/mascot/mascot_eyes.h"

#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "ui/runtime/geometry.h"
#include "ui/tour/mascot/mascot_painter.h"

namespace cv::ui::mascot_detail {

namespace {

const QColor kNearBlack = argb(0xFF06060C);
const QColor kPupil = argb(0xFF0A0A16);

QColor towardsWhite(const QColor &c, double t) { return lerpColor(c, Qt::white, t); }
QColor towardsBlack(const QColor &c, double t) { return lerpColor(c, Qt::black, t); }

Paint fillAt(const QColor &color, double opacity) { return Paint::fill(withOpacity(color, opacity)); }

struct CatchLight {
    // Offset from the disc centre and radius, both in disc radii.
    QPointF at;
    double radius;
    double opacity;
};

// A shaded eyeball: light body tone, dark body tone, near-black, with white
// catch lights. `light` is the gradient centre's offset in disc radii.
void shadedDisc(Canvas &canvas, const EyeSpot &spot, QPointF centre, double radius, double lightMix, double darkMix,
                QPointF light, std::initializer_list<CatchLight> catchLights) {
    // The gradient has the disc's radius but an off-centre origin, so the shading is lopsided.
    // With light at (-0.2, -0.3) the origin lies 0.36 radii out: the near rim is 0.64 radii away
    // and stays coloured, while near-black is reached before the far rim.
    Paint disc = Paint::fill(Qt::white);
    disc.shader = Shader::radialGradient(centre + light * radius, radius,
                                         {{0, withOpacity(towardsWhite(spot.color, lightMix), spot.glow)},
                                          {0.55, withOpacity(towardsBlack(spot.color, darkMix), spot.glow)},
                                          {1, withOpacity(kNearBlack, spot.glow)}});
    canvas.drawCircle(centre, radius, disc);
    // Catch lights go on after the body, in list order, and scale with it because their offsets
    // and radii are in disc radii.
    for (const auto &catchLight : catchLights)
        canvas.drawCircle(centre + catchLight.at * radius, catchLight.radius * radius,
                          fillAt(Qt::white, catchLight.opacity * spot.glow));
}

// Start and sweep are in units of pi. The styles choose them so that start + sweep / 2 is 0.5 or
// 1.5, which keeps each arc symmetric left to right: 0.18 + 0.64 / 2 = 0.5 for the happy arcs,
// 1.16 + 0.68 / 2 = 1.5 for the worried ones.
void whiteArc(Canvas &canvas, const EyeSpot &spot, QPointF centre, double radius, double start, double sweep,
              double width, double opacity) {
    canvas.drawCircleArc(centre, radius, start * kPi, sweep * kPi,
                         Paint::stroke(withOpacity(Qt::white, opacity * spot.glow), width, Qt::RoundCap));
}

void twinEyes(Canvas &canvas, const EyeSpot &spot, MascotState mood) {
    const double u = spot.unit;
    // The look is clamped per axis, so the eyes move at most 0.22 units each way however far the
    // target is.
    const QPointF shift(std::clamp(spot.look.x(), -1.0, 1.0) * 0.22 * u,
                        std::clamp(spot.look.y(), -1.0, 1.0) * 0.22 * u);
    canvas.save();
    canvas.translate(spot.centre.x(), spot.centre.y());
    // The scale comes after the move to the pair's centre, so a blink squashes both eyes towards
    // their common middle line. From here to the restore, positions are relative to that centre;
    // adding the spot's centre again would shift the eyes twice.
    canvas.scale(1, blinkFactor(mood, spot.T));
    const double w = 0.62 * u;
    for (const double side : {-1.0, 1.0}) {
        const QPointF q = shift + QPointF(0.8 * u * side, 0.04 * u);
        Paint disc = Paint::fill(Qt::white);
        disc.shader = Shader::radialGradient(q + QPointF(-0.2 * w, -0.3 * w), w,
                                             {{0, withOpacity(towardsBlack(spot.color, 0.28), spot.glow)},
                                              {0.6, withOpacity(towardsBlack(spot.color, 0.58), spot.glow)},
                                              {1, withOpacity(kNearBlack, spot.glow)}});
        canvas.drawCircle(q, w, disc);
        canvas.drawCircle(q + QPointF(-0.3 * w, -0.34 * w), 0.42 * w, fillAt(Qt::white, 0.96 * spot.glow));
        canvas.drawCircle(q + QPointF(0.32 * w, 0.3 * w), 0.18 * w, fillAt(Qt::white, 0.75 * spot.glow));
    }
    canvas.restore();
}

void happyArcs(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    for (const double side : {-1.0, 1.0})
        whiteArc(canvas, spot, spot.centre + QPointF(0.72 * u * side, 0), 0.55 * u, 0.18, 0.64, 0.34 * u, 0.96);
}

// Eight vertices 45 degrees apart alternate between the outer radius and 0.32 of it: even steps
// make the four points, odd steps the notches between them. The path is closed so that it forms a
// single complete outline.
QPainterPath fourPointStar(QPointF centre, double outer) {
    const double inner = 0.32 * outer;
    QPainterPath star;
    for (int i = 0; i < 8; ++i) {
        const double angle = -kPi / 2 + i * kPi / 4;
        const QPointF point = pointOnCircle(centre, i % 2 == 0 ? outer : inner, angle);
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    return star;
}

void starryEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    const double rho = 0.66 * u;
    for (const double side : {-1.0, 1.0}) {
        const QPointF centre = spot.centre + QPointF(0.8 * u * side, 0);
        Paint disc = Paint::fill(Qt::white);
        disc.shader = Shader::radialGradient(centre + QPointF(-0.25 * rho, -0.3 * rho), 1.1 * rho,
                                             {{0, withOpacity(Qt::white, spot.glow)},
                                              {0.3, withOpacity(towardsWhite(spot.color, 0.5), spot.glow)},
                                              {0.7, withOpacity(spot.color, spot.glow)},
                                              {1, withOpacity(towardsBlack(spot.color, 0.45), spot.glow)}});
        canvas.drawCircle(centre, rho, disc);
        canvas.drawCircle(centre + QPointF(0, 0.05 * rho), 0.4 * rho, fillAt(kPupil, 0.85 * spot.glow));
        // Drawn after the pupil, which it partly covers. The star's centre is 0.32 rho from the
        // disc's and its points reach 0.55 rho further, 0.87 rho at most, so it never crosses the
        // eye's rim.
        canvas.drawPath(fourPointStar(centre + QPointF(-0.2 * rho, -0.25 * rho), 0.55 * rho),
                        fillAt(Qt::white, 0.98 * spot.glow));
        canvas.drawCircle(centre + QPointF(0.28 * rho, 0.3 * rho), 0.12 * rho, fillAt(Qt::white, 0.9 * spot.glow));
    }
}

// One open eye as a shaded disc and one closed as an arc, at equal distances from the centre.
void winkEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    shadedDisc(canvas, spot, spot.centre + QPointF(-0.78 * u, 0), 0.64 * u, 0.2, 0.4, QPointF(-0.2, -0.3),
               {{QPointF(-0.3, -0.34), 0.42, 0.96}, {QPointF(0.32, 0.3), 0.18, 0.75}});
    whiteArc(canvas, spot, spot.centre + QPointF(0.78 * u, 0), 0.5 * u, 0.18, 0.64, 0.32 * u, 0.96);
}

void puppyEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    for (const double side : {-1.0, 1.0})
        shadedDisc(canvas, spot, spot.centre + QPointF(0.84 * u * side, 0.05 * u), 0.74 * u, 0.12, 0.42,
                   QPointF(-0.1, -0.45), {{QPointF(-0.28, -0.3), 0.42, 0.97}, {QPointF(0.34, 0.32), 0.16, 0.82}});
}

void tears(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    // Runs from 0 to 1 every 1 / 0.45 = 2.2 seconds of animation time and then starts over; both
    // sides share it, so the drops fall together.
    const double phase = std::fmod(0.45 * spot.T, 1.0);
    // The drop shrinks as it falls, from 0.16 to 0.104 units.
    const double rho = 0.16 * u * (1 - 0.35 * phase);
    const QColor drop = towardsWhite(spot.color, 0.7);
    for (const double side : {-1.0, 1.0}) {
        // At phase 0 the drop is 0.37 units from the centre of a puppy eye whose radius is 0.74,
        // so it starts on top of the eye, then falls 1.7 units.
        const QPointF at(spot.centre.x() + side * (0.84 * u + 0.074 * u),
                         spot.centre.y() + 0.407 * u + 1.7 * u * phase);
        // The halo and the highlight fade to nothing by the end of the fall, while the drop itself
        // only goes from 0.9 to 0.54 of the glow.
        drawSoftDot(canvas, at, 2 * rho, rho, withOpacity(drop, 0.35 * spot.glow * (1 - phase)));
        canvas.drawCircle(at, rho, fillAt(drop, 0.9 * spot.glow * (1 - 0.4 * phase)));
        canvas.drawCircle(at + QPointF(-0.35 * rho, -0.35 * rho), 0.35 * rho,
                          fillAt(Qt::white, 0.9 * spot.glow * (1 - phase)));
    }
}

void worriedEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    for (const double side : {-1.0, 1.0})
        whiteArc(canvas, spot, spot.centre + QPointF(0.74 * u * side, 0.05 * u), 0.52 * u, 1.16, 0.68, 0.3 * u, 0.94);
}

void squintEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    shadedDisc(canvas, spot, spot.centre + QPointF(-0.78 * u, -0.12 * u), 0.6 * u, 0.15, 0.45, QPointF(-0.2, -0.3),
               {{QPointF(-0.3, -0.34), 0.42, 0.95}});
    whiteArc(canvas, spot, spot.centre + QPointF(0.78 * u, -0.12 * u), 0.46 * u, 1.12, 0.76, 0.26 * u, 0.9);
}

void curiousEyes(Canvas &canvas, const EyeSpot &spot) {
    const double u = spot.unit;
    for (const double side : {-1.0, 1.0})
        shadedDisc(canvas, spot, spot.centre + QPointF(0.8 * u * side + 0.14 * u, -0.16 * u), 0.56 * u, 0.12, 0.45,
                   QPointF(0.2, -0.3), {{QPointF(0.26, -0.34), 0.42, 0.95}});
    // A separate spark up and to the right; it lies about one unit from the right eye's centre,
    // clear of that eye's 0.56 radius.
    canvas.drawCircle(spot.centre + QPointF(1.4 * u, -1.05 * u), 0.14 * u, fillAt(Qt::white, 0.7 * spot.glow));
}

} // namespace

// The clamp keeps the array index valid for any variant: -1 picks the first style and 7 the third.
// A new style needs an entry here and a case in drawEyes, which otherwise paints only the glow.
EyeStyle eyeStyleFor(MascotState shownMood, int variant) {
    const int v = std::clamp(variant, 0, 2);
    switch (shownMood) {
    case MascotState::happy:
        return std::array{EyeStyle::happyArcs, EyeStyle::starry, EyeStyle::wink}[v];
    case MascotState::sad:
        return std::array{EyeStyle::puppy, EyeStyle::teary, EyeStyle::worried}[v];
    case MascotState::thinking:
        return std::array{EyeStyle::twin, EyeStyle::squint, EyeStyle::curious}[v];
    case MascotState::idle:
    case MascotState::talking:
    case MascotState::celebrating:
        return EyeStyle::twin;
    }
    return EyeStyle::twin;
}

// Returns 1 except in the last 0.2 seconds of each period, when a cosine dips to 0.08 and comes
// back without a jump. With a 4.2 second period, T = 4.1 is halfway through the dip and gives
// 0.08. The floor keeps the vertical scale above zero.
double blinkFactor(MascotState mood, double T) {
    const double period = (mood == MascotState::thinking || mood == MascotState::sad) ? 5.6 : 4.2;
    double m = std::fmod(T, period);
    // fmod keeps the sign of T, so a negative time is moved into the period: -0.1 becomes 4.1.
    if (m < 0) m += period;
    if (m < period - 0.2) return 1;
    return 0.08 + 0.92 * (1 + std::cos(2 * kPi * (m - period + 0.2) / 0.2)) / 2;
}

void drawEyes(Canvas &canvas, const EyeSpot &spot, MascotState mood, EyeStyle style) {
    // The glow goes first so that it lies behind the eyes, and it stays outside the twin eyes'
    // blink scaling.
    drawSoftDot(canvas, spot.centre, 1.85 * spot.unit, 1.25 * spot.unit, whiteAt(0.34 * spot.glow));
    switch (style) {
    case EyeStyle::twin:
        twinEyes(canvas, spot, mood);
        return;
    case EyeStyle::happyArcs:
        happyArcs(canvas, spot);
        return;
    case EyeStyle::starry:
        starryEyes(canvas, spot);
        return;
    case EyeStyle::wink:
        winkEyes(canvas, spot);
        return;
    case EyeStyle::puppy:
        puppyEyes(canvas, spot);
        return;
    case EyeStyle::teary:
        puppyEyes(canvas, spot);
        // The tears must follow the puppy eyes, since they begin over them.
        tears(canvas, spot);
        return;
    case EyeStyle::worried:
        worriedEyes(canvas, spot);
        return;
    case EyeStyle::squint:
        squintEyes(canvas, spot);
        return;
    case EyeStyle::curious:
        curiousEyes(canvas, spot);
        return;
    }
}

} // namespace cv::ui::mascot_detail
