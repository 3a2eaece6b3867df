/*
 * Draws one frame of the match celebration from a progress value meant to run from 0 to 1. The
 * entry point at the end blends the two colours once and hands over to one of two scenes, which
 * derive their phases from the progress by clamping and easing. Nothing is kept between frames
 * except a fixed table of random numbers, so frames can be drawn in any order. The fade of the
 * whole overlay is computed here, but the scenes do not apply it themselves.
 */
#include "ui/chatkit/widgets/match_celebration_painters.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <random>

#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace celebration {

// The final clamp covers a progress outside 0 to 1, which would otherwise give a negative opacity.
// For example 0.03 gives 0.5, 0.5 gives 1, and 0.91 gives 0.5 again.
double envelope(double v) {
    double opacity = 1;
    if (v < 0.06)
        opacity = v / 0.06;
    else if (v > 0.82)
        opacity = (1 - v) / 0.18;
    return std::clamp(opacity, 0.0, 1.0);
}

QColor mixed(const QColor &a, const QColor &b) { return lerpColor(a, b, 0.5); }

// Without an orbit the scene sits at 40 % of the height: an area of 400 by 800 gives (200, 320).
QPointF centerOf(QSizeF size, const std::optional<CelebrationOrbit> &orbit) {
    return orbit ? orbit->center : QPointF(size.width() / 2, 0.4 * size.height());
}

double radiusOf(QSizeF size, const std::optional<CelebrationOrbit> &orbit) {
    return orbit ? orbit->radius : 0.18 * std::min(size.width(), size.height());
}

double easeOutCubic(double x) {
    const double t = 1 - std::clamp(x, 0.0, 1.0);
    return 1 - t * t * t;
}

bool isSignalLock(int variant) { return variant == 2; }

const std::array<Particle, 9> &particles() {
    static const std::array<Particle, 9> all = [] {
        // Seed 11, drawn in the order u1, u2, u3, coin, u4 for each particle.
        std::mt19937 generator(11);
        // Scales the raw 32-bit output to [0, 1) by hand: the standard fixes the generator's
        // sequence but not the results of its distributions, which may differ between libraries.
        const auto uniform = [&generator] {
            return static_cast<double>(generator()) / (static_cast<double>(std::mt19937::max()) + 1.0);
        };
        std::array<Particle, 9> result{};
        for (Particle &particle : result) {
            particle.u1 = uniform();
            particle.u2 = uniform();
            particle.u3 = uniform();
            particle.coin = static_cast<int>(generator() & 1U);
            particle.u4 = uniform();
        }
        return result;
    }();
    return all;
}

} // namespace celebration

namespace {

using namespace celebration;

// The angles come in as radians that grow clockwise on screen, hence the minus signs. arcMoveTo
// has to come first, or arcTo would join the arc to the path's origin with a straight line.
QPainterPath arcPath(QPointF center, double radius, double start, double sweep) {
    const QRectF oval(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path;
    // Qt turns counter-clockwise in degrees.
    path.arcMoveTo(oval, -toDegrees(start));
    path.arcTo(oval, -toDegrees(start), -toDegrees(sweep));
    return path;
}

void blurredStroke(Canvas &canvas, const QPainterPath &line, const QColor &color, double width, double sigma) {
    Paint paint = Paint::stroke(color, width);
    paint.blurSigma = sigma;
    canvas.drawPath(line, paint);
}

void blurredRing(Canvas &canvas, QPointF center, double radius, const QColor &color, double width, double sigma) {
    QPainterPath circle;
    circle.addEllipse(center, radius, radius);
    blurredStroke(canvas, circle, color, width, sigma);
}

// Lays a blurred stroke of twice the width under the sharp one. The halo's opacity is taken from
// the colour's own alpha, so a caller that fades the colour fades both.
void glowArc(Canvas &canvas, QPointF center, const QColor &color, double radius, double start, double sweep,
             double width) {
    blurredStroke(canvas, arcPath(center, radius, start, sweep), withOpacity(color, color.alphaF() * 0.22), 2 * width,
                  1.3 * width);
    canvas.drawCircleArc(center, radius, start, sweep, Paint::stroke(color, width));
}

void glowDot(Canvas &canvas, QPointF center, const QColor &color) {
    Paint halo = Paint::fill(withOpacity(color, 0.3));
    halo.blurSigma = 4.48;
    canvas.drawCircle(center, 7.28, halo);
    canvas.drawCircle(center, 2.8, Paint::fill(withOpacity(color, 0.7)));
    canvas.drawCircle(center, 1.12, Paint::fill(whiteAt(0.4)));
}

void paintParticles(Canvas &canvas, QSizeF size, const MatchCelebrationPainter &p, const QColor &m) {
    const double v = p.progress;
    const QPointF c = centerOf(size, p.orbit);
    const double a = radiusOf(size, p.orbit);
    // The arcs close in during the first 52 % of the progress, circle on the orbit until 68 %,
    // then fade out while the lock phase takes over.
    const double d = easeOutCubic(v / 0.52);
    const double lock = std::clamp((v - 0.68) / 0.32, 0.0, 1.0);
    const double f = 1 - lock;
    const double spin = v * 2 * kPi * 1.1;
    if (f > 0.01) {
        const auto &all = particles();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Particle &particle = all[i];
            // Starts 1.7 to 3.7 radii out and shrinks to the orbit as d reaches 1. With u1 = 0.5
            // the radius goes from 2.7a through 1.85a at d = 0.5 to a.
            double rho = (2 * particle.u1 + 1.7) * a;
            rho += (a - rho) * d;
            const double direction = particle.coin == 1 ? -1 : 1;
            const double start = 2 * kPi * particle.u2 + direction * spin * (0.8 * particle.u4 + 0.7);
            const double sweep = 5 * kPi / 12 * particle.u3 + kPi / 4;
            const QColor base = i % 2 == 1 ? p.partner : p.own;
            glowArc(canvas, c, withOpacity(base, f * (0.22 * d + 0.16)), rho, start, sweep, 0.7 * d + 0.7);
        }
    }
    if (0.12 * d > 0.01) canvas.drawCircle(c, a, Paint::stroke(withOpacity(m, 0.12 * d), 1.0));
    if (lock > 0.01) {
        // Zero at both ends of the lock phase and 1 in its middle, at progress 0.84, so stroke
        // widths and blur swell and fall back.
        const double s = std::sin(kPi * lock);
        blurredRing(canvas, c, a, withOpacity(m, 0.4 * lock), 1.5 * s + 1.2, 4 * s + 2);
        canvas.drawCircle(c, a, Paint::stroke(whiteAt(0.3 * lock), 1.0));
        const double sweep = 5 * kPi / 13;
        glowArc(canvas, c, withOpacity(p.own, 0.45 * lock), a, spin, sweep, 0.9 * s + 1.2);
        glowArc(canvas, c, withOpacity(p.partner, 0.45 * lock), a, spin + kPi, sweep, 0.9 * s + 1.2);
        const double k = easeOutCubic(lock);
        canvas.drawCircle(c, a + 0.8 * a * k, Paint::stroke(withOpacity(m, 0.3 * (1 - k)), 1.4 * (1 - k) + 0.3));
    }
}

void paintSignalLock(Canvas &canvas, QSizeF size, const MatchCelebrationPainter &p, const QColor &m) {
    const double v = p.progress;
    const QPointF c = centerOf(size, p.orbit);
    // The fallback radius is smaller here than the 0.18 of radiusOf, so that helper can't be used.
    const double a = p.orbit ? p.orbit->radius : 0.15 * std::min(size.width(), size.height());
    const double d = easeOutCubic(v / 0.42);
    const double lock = std::clamp((v - 0.42) / 0.58, 0.0, 1.0);
    const double f = 1 - lock;
    // Both arcs start at the bottom, as y grows downwards, and sweep half a circle in opposite
    // directions, so they meet at the top when d reaches 1.
    canvas.drawCircleArc(c, a, kPi / 2, d * kPi, Paint::stroke(withOpacity(p.own, 0.25 * f), 1.1));
    canvas.drawCircleArc(c, a, kPi / 2, -d * kPi, Paint::stroke(withOpacity(p.partner, 0.25 * f), 1.1));
    if (v < 0.42) {
        const auto head = [&](double angle) { return c + a * QPointF(std::cos(angle), std::sin(angle)); };
        glowDot(canvas, head(kPi / 2 + d * kPi), p.own);
        glowDot(canvas, head(kPi / 2 - d * kPi), p.partner);
        // Until 42 % lock is still 0, so there is no pulse to draw.
        return;
    }
    const double s = std::sin(kPi * lock);
    blurredRing(canvas, c, a, withOpacity(m, 0.55 * s), 3 * s + 1.4, 6 * s + 3);
    canvas.drawCircle(c, a, Paint::stroke(whiteAt(0.35 * s), 1.2));
}

} // namespace

void paintMatchCelebration(Canvas &canvas, QSizeF size, const MatchCelebrationPainter &params) {
    const QColor m = mixed(params.own, params.partner);
    if (isSignalLock(params.variant))
        paintSignalLock(canvas, size, params, m);
    else
        paintParticles(canvas, size, params, m);
}

} // namespace cv::ui
