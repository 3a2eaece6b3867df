/*
 * Paints one mascot frame from its parameters, back to front: halos, ripples, body, rim,
 * highlight, eyes, comets and sparkles. paintMascot first settles the shared measures (half side
 * R, body radius r, centre c, scaled time T, glow) and hands them to the helpers, so that the
 * layers stay aligned. Movement comes from sines and wrapped phases of the clock, not from stored
 * state, so a frame can be painted again or out of order. While a morph runs, the look direction,
 * the festive factor and the eyes are mixed by the frame's eased blend, and the squash follows the
 * linear progress.
 */
#include "ui/tour/mascot/mascot_painter.h"

#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "ui/runtime/geometry.h"
#include "ui/tour/mascot/mascot_eyes.h"

namespace cv::ui {

using mascot_detail::EyeSpot;

namespace {

// A small deterministic generator (SplitMix64): the same sparkles on every
// machine and every frame, without state kept between paints.
class SparkleRandom {
public:
    explicit SparkleRandom(std::uint64_t seed) : _state(seed) {}
    // Uniform in [0, 1).
    double next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fill a double's mantissa exactly; the largest, 2^53 - 1, times 2^-53 is
        // still below 1.
        return static_cast<double>(z >> 11) * 0x1.0p-53;
    }

private:
    std::uint64_t _state;
};

// The mood's own look direction, in gaze units.
QPointF moodGaze(MascotState state, double T) {
    // The constant parts set where the eyes rest and the sines make them drift. y grows downwards,
    // so thinking rests up and to the left at (-0.1, -0.08), sad rests 0.1 down, and happy bobs
    // between -0.05 and -0.08.
    switch (state) {
    case MascotState::idle:
        return {0.05 * std::sin(0.7 * T), 0.04 * std::cos(0.5 * T)};
    case MascotState::talking:
        return {0.02 * std::sin(9 * T), 0.015 * std::sin(6 * T)};
    case MascotState::happy:
        return {0.04 * std::sin(3 * T), -0.05 - 0.015 * (1 - std::cos(6 * T))};
    case MascotState::thinking:
        return {0.03 * std::sin(0.6 * T) - 0.1, -0.08};
    case MascotState::celebrating:
        return {0.05 * std::cos(6 * T), 0.05 * std::sin(6 * T)};
    case MascotState::sad:
        return {0.02 * std::sin(0.5 * T), 0.1};
    }
    return {};
}

// The rim's colour: the body's hue turned a little and a touch more saturated.
QColor rimColor(const QColor &color) {
    const QColor hsl = color.toHsl();
    // Qt reports a hue of -1 for greys; it is taken as 0 here so that the turn starts from a valid
    // angle.
    const double hue = std::max(0.0, static_cast<double>(hsl.hslHueF()));
    // The remainder keeps the hue inside one turn: 342 degrees plus 44 is 386, which becomes 26.
    const double turned = std::fmod(hue * 360 + 44, 360) / 360;
    return QColor::fromHslF(static_cast<float>(turned), std::min(1.0f, hsl.hslSaturationF() + 0.1f), hsl.lightnessF(),
                            hsl.alphaF());
}

// How festive the frame is, 0..1: it drives the ripples and the two extra comets. A quarter of the
// way (blend 0.25) from idle to celebrating gives 0.25, and the same point on the way back gives
// 0.75.
double emitFactor(const MascotFrame &frame) {
    const double to = frame.state == MascotState::celebrating ? 1 : 0;
    if (!frame.previous) return to;
    const double from = *frame.previous == MascotState::celebrating ? 1 : 0;
    return lerp(from, to, frame.blend);
}

// Quadratic curves through the midpoints: a smooth closed outline.
template <std::size_t N> QPainterPath smoothClosedPath(const std::array<QPointF, N> &points) {
    QPainterPath path;
    // The points are control points, not points on the outline. Starting midway between the last
    // and the first lets the final curve end exactly here, and neighbouring curves share a tangent
    // where they meet, so no corner shows.
    path.moveTo((points[N - 1] + points[0]) / 2);
    for (std::size_t i = 0; i < N; ++i) {
        const QPointF &next = points[(i + 1) % N];
        path.quadTo(points[i], (points[i] + next) / 2);
    }
    path.closeSubpath();
    return path;
}

QPainterPath blobPath(QPointF c, double r, double T, double wobble, ZemiFlavor flavor) {
    const bool calmer = flavor == ZemiFlavor::aurora;
    const double a1 = calmer ? 0.07 : 0.085, a2 = calmer ? 0.05 : 0.06;
    std::array<QPointF, 6> points;
    // Six points, 60 degrees apart, each breathe in and out. 3 * theta is i * pi, so the first
    // wave pushes neighbours in opposite directions; 2 * theta repeats after three points. The two
    // rates differ, which keeps the shape from pulsing evenly. `wobble` adds a fast shake of up to
    // 6 %.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double theta = static_cast<double>(i) * kPi / 3;
        const double d = r * (1 + a1 * std::sin(1.495 * T + 3 * theta) + a2 * std::sin(1.035 * T + 2 * theta)) *
                         (1 + 0.06 * wobble * std::sin(16 * T + static_cast<double>(i)));
        points[i] = c + QPointF(std::cos(theta), std::sin(theta)) * d;
    }
    return smoothClosedPath(points);
}

double superCoord(double v) {
    if (v == 0) return 0;
    if (std::abs(v) == 1) return v;
    // The exponent below 1 pushes coordinates outwards, from a circle towards a square: 0.5
    // becomes about 0.64. The power is taken of the absolute value because a negative base with a
    // fractional exponent gives NaN.
    return std::copysign(std::pow(std::abs(v), 1 / 1.55), v);
}

QPainterPath gemPath(QPointF c, double r, double T, double wobble) {
    const double m = (1 + 0.04 * wobble * std::sin(13 * T)) * (1 + 0.03 * std::sin(1.1 * T));
    const double ax = 0.96 * r * m, ay = 1.12 * r * m;
    // The turn stands the rounded, slightly oblong square on a corner. It is applied after the
    // axes are scaled, so the stretch turns with the shape.
    const double turn = kPi / 4, cs = std::cos(turn), sn = std::sin(turn);
    std::array<QPointF, 64> points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double theta = static_cast<double>(i) * 2 * kPi / 64;
        const double x = superCoord(std::cos(theta)) * ax, y = superCoord(std::sin(theta)) * ay;
        points[i] = c + QPointF(x * cs - y * sn, x * sn + y * cs);
    }
    return smoothClosedPath(points);
}

void drawRipples(Canvas &canvas, QPointF c, double r, double R, const QColor &color, double T, double glow, double k) {
    for (int i = 0; i < 3; ++i) {
        // The three rings run a third of a cycle apart, and a cycle lasts 2 units of T. The sine
        // makes the opacity 0 at both ends of the phase, so the jump from the widest radius back
        // to r is not seen.
        const double phase = std::fmod(i / 3.0 + 0.5 * T, 1.0);
        const double opacity = std::sin(kPi * phase) * 0.45 * glow * k;
        canvas.drawCircle(c, r + 0.55 * R * phase, Paint::stroke(withOpacity(color, opacity), 1.6));
    }
}

void drawBody(Canvas &canvas, const QPainterPath &outline, QPointF c, double r, QPointF gp, const QColor &color,
              double glow) {
    const double side = 2.36 * r;
    const QPointF squareCentre = c + 0.45 * gp;
    // Places the light spot. Looking straight ahead (gp zero) gives (-0.3, -0.34), about 0.35 r
    // left of and 0.4 r above the centre; the spot then follows the look, and the clamp limits how
    // far it can go.
    const double ax = std::clamp(gp.x() / r * 0.6 - 0.3, -0.85, 0.85);
    const double ay = std::clamp(gp.y() / r * 0.6 - 0.34, -0.85, 0.85);
    Paint body = Paint::fill(color);
    body.shader = Shader::radialGradient(squareCentre + QPointF(ax, ay) * 1.18 * r, 1.05 * side,
                                         {{0, whiteAt(glow)},
                                          {0.2, withOpacity(lerpColor(color, Qt::white, 0.32), glow)},
                                          {0.6, withOpacity(color, glow)},
                                          {1, withOpacity(lerpColor(color, Qt::black, 0.52), glow)}});
    canvas.drawPath(outline, body);
}

// Draws at `opacity`: directly when full, nothing when invisible.
template <typename Fn> void withFade(Canvas &canvas, double opacity, Fn draw) {
    if (opacity >= 0.999) {
        draw();
        return;
    }
    if (opacity <= 0.001) return;
    // The save and restore keep the lowered opacity from reaching whatever is drawn next.
    canvas.save();
    canvas.multiplyOpacity(opacity);
    draw();
    canvas.restore();
}

double eyeUnit(double r, MascotState mood) { return 0.34 * r * (mood == MascotState::celebrating ? 1.14 : 1.0); }

} // namespace

namespace mascot_detail {

void drawRim(Canvas &canvas, const QPainterPath &outline, QPointF c, const QColor &color, double T, double glow) {
    const QColor rim = rimColor(color);
    Paint paint = Paint::stroke(color, 1.4);
    // Both ends of the sweep are transparent, so the seam where the turn closes stays invisible as
    // the gradient rotates.
    paint.shader = Shader::sweepGradient(c, 0.4 * T,
                                         {{0, withOpacity(rim, 0)},
                                          {0.4, withOpacity(rim, 0.55 * glow)},
                                          {0.6, whiteAt(0.5 * glow)},
                                          {1, withOpacity(rim, 0)}});
    canvas.drawPath(outline, paint);
}

void drawComets(Canvas &canvas, QPointF c, double r, const QColor &color, double T, double glow, double k) {
    // The first comet keeps its angle and full strength whatever the count, so it does not jump
    // when the other two join at 120 degrees; those come in faintly, as their intensity is k.
    const int count = k > 0.001 ? 3 : 1;
    const double orbit = 1.22 * r;
    for (int i = 0; i < count; ++i) {
        const double intensity = i == 0 ? 1 : k;
        const double head = i * 2 * kPi / count + 1.1 * T;
        Paint tail = Paint::stroke(color, 2.4, Qt::RoundCap);
        // Started a cap's width early: the turn's last (white) stop would
        // otherwise light the rounded cap at the tail's end.
        const double capTurn = 2.4 / std::max(orbit, 1.0);
        tail.shader = Shader::sweepGradient(c, head - 1.5 - capTurn,
                                            {{0, withOpacity(color, 0)},
                                             {0.7, withOpacity(color, 0.55 * glow * intensity)},
                                             {1, whiteAt(0.95 * glow * intensity)}});
        canvas.drawCircleArc(c, orbit, head - 1.5, 1.5, tail);
        const QPointF at = pointOnCircle(c, orbit, head);
        drawSoftDot(canvas, at, 0.14 * r, 0.12 * r, whiteAt(0.8 * glow * intensity));
        canvas.drawCircle(at, 0.05 * r, Paint::fill(whiteAt(glow * intensity)));
    }
}

} // namespace mascot_detail

// The mood's offsets are fractions of the sides: on a canvas 200 wide, offsetX 0.1 puts the centre
// at 120.
QPointF mascotCenter(QSizeF size, const MascotMood &mood) {
    return {size.width() / 2 + mood.offsetX * size.width(), size.height() / 2 + mood.offsetY * size.height()};
}

namespace {

// The blurred disc's opacity at distance d (the canvas's own blur profile).
double discProfile(double d, double radius, double sigma) {
    // For a disc wide against the blur, the edge is treated as straight, which gives 0.5 at d =
    // radius. Smaller discs never reach full strength in the middle, so a widened Gaussian with a
    // lowered peak is used: radius 2 and sigma 1 peak at about 0.86.
    if (radius > 2.0 * sigma) return 0.5 * std::erfc((d - radius) / (sigma * std::sqrt(2.0)));
    const double peak = 1.0 - std::exp(-radius * radius / (2 * sigma * sigma));
    return peak * std::exp(-d * d / (2 * (sigma * sigma + radius * radius / 4)));
}

} // namespace

void drawSoftDot(Canvas &canvas, QPointF centre, double radius, double sigma, const QColor &color) {
    const double alpha = color.alphaF();
    if (alpha * 255 < 0.5 || radius <= 0) return;
    if (sigma <= 0) {
        canvas.drawCircle(centre, radius, Paint::fill(color));
        return;
    }
    // Out to where even a full-strength dot fades under 1/255: a blurred
    // circle drawn to three sigmas covers about twice the area for nothing.
    double reach = radius;
    while (reach < radius + 3 * sigma && discProfile(reach, radius, sigma) > 1.0 / 255)
        reach += 0.05 * sigma;
    // Full-strength stops with the opacity taken from the canvas: the same
    // gradient every frame, so its colour table (and, for large dots, the
    // canvas's picture of it at each whole-pixel size) is reused.
    constexpr int kStops = 10;
    QVector<GradientStop> stops;
    stops.reserve(kStops + 1);
    for (int i = 0; i <= kStops; ++i) {
        const double at = static_cast<double>(i) / kStops;
        // The last stop is forced to 0 because the profile may still be just above nothing there,
        // which would leave a faint edge.
        const double strength = i == kStops ? 0 : discProfile(at * reach, radius, sigma);
        stops.push_back({at, withOpacity(color, strength)});
    }
    // Large dots are held to whole-pixel sizes. The stops were computed for the unrounded reach,
    // but from 24 pixels up that stretches the fade by about 2 % at most.
    if (reach >= 24) reach = std::round(reach);
    Paint paint = Paint::fill(color);
    paint.shader = Shader::radialGradient(centre, reach, std::move(stops));
    // The opacity in 64 steps: the painter keeps the colour table of a
    // gradient per opacity, so fading dots reuse a few tables instead of
    // building one for every dot of every frame.
    canvas.save();
    // At least one step of 64 is kept: alpha 0.005 would round to 0 and drop a dot that passed the
    // check at the top.
    canvas.multiplyOpacity(std::max(1.0, std::round(alpha * 64)) / 64);
    canvas.drawCircle(centre, reach, paint);
    canvas.restore();
}

Paint blurPaint(const QColor &color, double sigma) {
    Paint paint = Paint::fill(color);
    paint.blurSigma = sigma;
    return paint;
}

void drawHalo(Canvas &canvas, QPointF centre, const QColor &color, double radius, double opacity) {
    if (opacity <= 0 || radius <= 0) return;
    // The gradient stays the same from frame to frame (only the opacity
    // breathes), so the canvas can keep its picture.
    Paint paint = Paint::fill(color);
    paint.shader = Shader::radialGradient(centre, radius, {{0, withOpacity(color, 1)}, {1, withOpacity(color, 0)}});
    canvas.save();
    canvas.multiplyOpacity(std::min(1.0, opacity));
    canvas.drawCircle(centre, radius, paint);
    canvas.restore();
}

int sparkleCount(const MascotFrame &frame, double extra) {
    const double s = std::clamp(frame.mood.sparkle + extra, 0.0, 1.0);
    // The result runs from 0 to 24: an amount of 0.5 gives 12. An amount just over the limit, such
    // as 0.015, still rounds to 0.
    if (s <= 0.01) return 0;
    return static_cast<int>(std::lround(24 * s));
}

void drawSparkles(Canvas &canvas, QPointF centre, const MascotFrame &frame, double R, double extra) {
    const int count = sparkleCount(frame, extra);
    if (count == 0) return;
    const double s = std::clamp(frame.mood.sparkle + extra, 0.0, 1.0);
    const double tau = frame.time;
    SparkleRandom random(7);
    for (int i = 0; i < count; ++i) {
        // Three numbers are drawn per sparkle before anything can skip it. Sparkle i therefore
        // keeps its own numbers from frame to frame, even when the count changes or others are too
        // faint.
        const double u1 = random.next(), u2 = random.next(), u3 = random.next();
        const double angle = 2 * kPi * u1 + 0.4 * tau;
        // Each sparkle repeats at its own rate, 0.4 to 1.3 lives per second, and starts at its own
        // phase u3, so they do not all restart together.
        const double life = std::fmod((0.9 * u2 + 0.4) * tau + u3, 1.0);
        // Sparkles start at 0.32 R; with s at 1 they end near 0.32 + 0.95 * 1.6 = 1.84 R, well
        // outside the square. kMascotPaintReach has to cover this distance.
        const double distance = (0.95 * life * (0.6 + s) + 0.32) * R;
        const double fade = std::sin(kPi * life);
        const double z = 0.018 * R * (1.5 - life);
        const QPointF at = pointOnCircle(centre, distance, angle);
        // Near the ends of their lives they are too faint to draw.
        if (fade * s * 255 < 0.5) continue;
        drawSoftDot(canvas, at, 3 * z, 2 * z, withOpacity(frame.color, 0.45 * fade * s));
        canvas.drawCircle(at, z, Paint::fill(whiteAt(fade * s)));
    }
}

void paintMascot(Canvas &canvas, QSizeF size, const ZemiMascotPainter &painter) {
    const MascotFrame &frame = painter.frame;
    const MascotMood &mood = frame.mood;
    const QColor &color = frame.color;
    const double R = std::min(size.width(), size.height()) / 2;
    const double T = frame.time * mood.speed;
    const double glow = std::clamp(mood.glow, 0.0, 1.0);
    QPointF c = mascotCenter(size, mood);
    // A steered gaze leans the whole body a little as well as the eyes. It must be added before
    // anything is drawn, since every layer is placed from c.
    if (painter.gaze) c += *painter.gaze * 0.07 * R;
    const double r = 0.36 * R * mood.scale;
    QPointF g;
    // A steered gaze replaces the mood's own look altogether; otherwise the looks of the two moods
    // are mixed by the eased progress.
    if (painter.gaze)
        g = *painter.gaze * 0.12;
    else if (frame.previous)
        g = moodGaze(*frame.previous, T) + (moodGaze(frame.state, T) - moodGaze(*frame.previous, T)) * frame.blend;
    else
        g = moodGaze(frame.state, T);
    const QPointF gp = g * R;
    // A strong tickle swaps in happy eyes whatever the state is, while the frame's mood and
    // festive factor stay as they are.
    const MascotState shown = painter.tickle > 0.25 ? MascotState::happy : frame.state;
    const double k = emitFactor(frame);

    const bool squash = frame.previous && frame.rawBlend < 0.999;
    if (squash) {
        // The sine is 0 at the start and end of the morph, so the body takes and leaves its shape
        // without a jump; halfway it is 0.955 wide and 1.045 tall. The two translations keep c in
        // place.
        const double s = 0.045 * std::sin(kPi * frame.rawBlend);
        canvas.save();
        canvas.translate(c.x(), c.y());
        canvas.scale(1 - s, 1 + s);
        canvas.translate(-c.x(), -c.y());
    }

    drawHalo(canvas, c, color, R, 0.45 * glow);
    drawHalo(canvas, c, color, 0.62 * R, 0.3 * glow);
    if (k > 0.001) drawRipples(canvas, c, r, R, color, T, glow, k);

    const QPainterPath outline = painter.flavor == ZemiFlavor::gem ? gemPath(c, r, T, mood.wobble)
                                                                   : blobPath(c, r, T, mood.wobble, painter.flavor);
    drawBody(canvas, outline, c, r, gp, color, glow);
    mascot_detail::drawRim(canvas, outline, c, color, T, glow);
    drawSoftDot(canvas, c + QPointF(-0.34 * r, -0.4 * r), 0.2 * r, 0.16 * r, whiteAt(0.55 * glow));

    EyeSpot spot{.color = color, .glow = glow, .T = T, .centre = c + gp, .unit = eyeUnit(r, shown), .look = g};
    auto eyesOf = [&](MascotState mood) {
        // Each mood gets its own eye size, so during a crossfade the celebrating eyes are 14 %
        // larger than the others.
        EyeSpot own = spot;
        own.unit = eyeUnit(r, mood);
        mascot_detail::drawEyes(canvas, own, mood, mascot_detail::eyeStyleFor(mood, frame.variant));
    };
    // When both moods would show the same eyes, they are drawn once at full strength. Crossfading
    // them would make them dip: two layers at 0.5 cover only 0.75.
    if (frame.previous && *frame.previous != shown) {
        withFade(canvas, 1 - frame.blend, [&] { eyesOf(*frame.previous); });
        withFade(canvas, frame.blend, [&] { eyesOf(shown); });
    } else {
        eyesOf(shown);
    }

    mascot_detail::drawComets(canvas, c, r, color, T, glow, k);
    // A full tickle adds 0.6, so even a mood without sparkles shows 14 of them for a moment.
    drawSparkles(canvas, c, frame, R, 0.6 * painter.tickle);
    if (squash) canvas.restore();
}

} // namespace cv::ui
