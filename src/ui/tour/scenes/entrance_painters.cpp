/*
 * Draws the light effects of the mascot's entrances and the scrim behind a scene. The functions
 * keep no state: a frame follows entirely from the size, colours and progress values passed in,
 * and the dispatcher hands the chosen entrance just the values it uses. Lengths are mostly
 * fractions of the given size, so the effects scale with the stage, while blurs, line widths and
 * mote sizes are fixed.
 */
#include "ui/tour/scenes/entrance_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/runtime/curves.h"
#include "ui/tour/scenes/tour_scene_timing.h"

namespace cv::ui {
namespace {

Paint blurredFill(const QColor &color, double sigma) {
    Paint paint = Paint::fill(color);
    paint.blurSigma = sigma;
    return paint;
}

} // namespace

void paintEntranceLight(Canvas &canvas, QSizeF size, const EntranceLightPainter &params) {
    switch (params.entrance) {
    case MascotEntrance::coalesce:
        paintCoalesceLight(canvas, size, params.coalesce, params.p, params.flash, params.color);
        break;
    case MascotEntrance::rise:
        paintRiseLight(canvas, size, params.p, params.beam, params.color);
        break;
    case MascotEntrance::portal:
        paintPortalLight(canvas, size, params.p, params.color, params.secondaryColor);
        break;
    }
}

void paintCoalesceLight(Canvas &canvas, QSizeF size, double q, double p, double flash, const QColor &color) {
    const double w = size.width();
    const QPointF c(w / 2, size.height() / 2);
    if (q > 0) canvas.drawCircle(c, 0.18 * w * q * q, blurredFill(withOpacity(color, 0.5 * q * q), 18));
    // The last stretch of q, from 0.82 to 1, shrinks and dims the motes to nothing as they reach
    // the centre; until then they brighten from 0.25.
    const double z = sceneSegment(q, 0.82, 1);
    const double k = (0.65 * q + 0.25) * (1 - z);
    const double distance = 0.42 * w * (1 - curves::easeIn()(q));
    if (k > 0) {
        for (int i = 0; i < 14; ++i) {
            // The motes make 1.3 turns as p goes from 0 to 1. The extra 0.18 per mote sets
            // neighbours about 0.63 radians apart instead of an even 0.45, so the fourteen wind
            // past a full circle.
            const double angle = i * 2 * kPi / 14 + 2 * kPi * 1.3 * p + 0.18 * i;
            const QPointF at = pointOnCircle(c, distance, angle);
            canvas.drawCircle(at, 2.6 * (1 - z), blurredFill(withOpacity(color, 0.5 * k), 5));
            canvas.drawCircle(at, 1.4 * (1 - z), Paint::fill(withOpacity(color, k)));
        }
    }
    if (flash > 0) {
        const double radius = w / 4;
        Paint disc = Paint::fill(Qt::white);
        disc.shader = Shader::radialGradient(
            c, radius, {{0.0, withOpacity(Qt::white, 0.9 * flash)}, {1.0, withOpacity(color, 0.0)}});
        canvas.drawCircle(c, radius, disc);
    }
}

void paintRiseLight(Canvas &canvas, QSizeF size, double p, double beam, const QColor &color) {
    const double w = size.width();
    const double h = size.height();
    if (beam > 0) {
        // The soft oval of light, brighter towards its foot: two elliptical
        // glows (a circle's radial gradient under a vertical stretch), which
        // stay smooth where a blurred gradient fill would band.
        const auto glow = [&canvas, &color](QPointF centre, double rx, double ry, double opacity) {
            // Save and restore keep the stretch from reaching the second glow and the motes. On a
            // 200 by 200 stage the first glow has rx 66 and ry 90, a vertical scale of about 1.36.
            canvas.save();
            canvas.translate(centre.x(), centre.y());
            canvas.scale(1, ry / rx);
            Paint light = Paint::fill(color);
            light.shader = Shader::radialGradient(QPointF(0, 0), rx,
                                                  {{0.0, withOpacity(color, opacity)}, {1.0, withOpacity(color, 0)}});
            QPainterPath path;
            path.addEllipse(QPointF(0, 0), rx, rx);
            canvas.drawPath(path, light);
            canvas.restore();
        };
        constexpr double kSoft = 24; // how far the light spreads past the oval
        // The first glow spans 0.17 to 1.07 of the height and the second 0.55 to 1.05, so their
        // overlap makes the foot brighter.
        glow({w / 2, 0.62 * h}, 0.21 * w + kSoft, 0.45 * h, 0.12 * beam);
        glow({w / 2, 0.8 * h}, 0.21 * w + kSoft, 0.25 * h, 0.12 * beam);
    }
    for (int i = 0; i < 6; ++i) {
        // Later motes start later, yet all arrive at p = 1 because the remaining time is rescaled.
        // Mote 3 waits until 0.2, so at p = 0.6 it is halfway, at 0.6 of the height.
        const double d = 0.4 * i / 6;
        const double v = std::clamp((p - d) / (1 - d), 0.0, 1.0);
        if (v <= 0) continue;
        const double x = w / 2 + std::sin(1.7 * (i + 1)) * 0.3 * w * (1 - 0.4 * v);
        const double y = 0.95 * h - 0.7 * h * v;
        // Shifting the phase by a sixth per mote keeps them from glowing together. At p = 0.6,
        // mote 3 has wrapped round to phase 0.1 and is faint, about 0.22.
        const double phase = std::fmod(p + i / 6.0, 1.0);
        const double opacity = 0.7 * std::max(0.0, std::sin(kPi * phase));
        if (opacity > 0) canvas.drawCircle({x, y}, 1.8, Paint::fill(whiteAt(opacity)));
    }
}

void paintPortalLight(Canvas &canvas, QSizeF size, double p, const QColor &color, const QColor &secondaryColor) {
    const double w = size.width();
    const QPointF c(w / 2, size.height() / 2);
    const double rho = 0.4 * w;
    // The ring starts to fade at 0.42, before it stops growing at 0.46, and its line thins along
    // with its opacity.
    const double fade = 1 - sceneSegment(p, 0.42, 0.62);
    if (fade > 0) {
        const double radius = rho * curves::easeOutCubic()(sceneSegment(p, 0.08, 0.46));
        if (radius > 0) {
            Paint ring = Paint::stroke(withOpacity(color, 0.85 * fade), 2.5 * fade);
            ring.blurSigma = 4;
            canvas.drawCircle(c, radius, ring);
        }
    }
    // A triangle around p = 0.46, the moment the ring is fully open: zero at 0.34 and 0.58, and
    // one half at 0.52, where the burst's radius is 0.15 of the width.
    const double f = std::clamp(1 - std::abs(p - 0.46) / 0.12, 0.0, 1.0);
    if (f > 0) {
        const double radius = 0.3 * w * f;
        Paint burst = Paint::fill(Qt::white);
        burst.shader = Shader::radialGradient(c, radius, {{0.0, whiteAt(0.95 * f)}, {1.0, withOpacity(color, 0.0)}});
        canvas.drawCircle(c, radius, burst);
    }
    const double a = sceneSegment(p, 0.48, 1);
    if (a > 0 && a < 1) {
        // Grows from 0.4 to 1.5 times the ring's radius, that is from 0.16 to 0.6 of the width, so
        // it ends beyond the stage's sides.
        const double radius = rho * (0.4 + 1.1 * curves::easeOut()(a));
        canvas.drawCircle(c, radius, Paint::stroke(withOpacity(secondaryColor, 0.5 * (1 - a)), 1.6 * (1 - a)));
    }
}

void paintSceneScrim(Canvas &canvas, QSizeF size, double opacity) {
    if (opacity <= 0) return;
    const QPointF c(size.width() / 2, size.height() / 2);
    const double radius = 0.95 * std::min(size.width(), size.height());
    if (radius <= 0) return;
    Paint scrim = Paint::fill(Qt::black);
    // The second stop holds the middle clear: on a 400 by 800 scene the radius is 380, and
    // darkening begins 76 from the centre.
    scrim.shader = Shader::radialGradient(c, radius, {{0.0, blackAt(0)}, {0.2, blackAt(0)}, {1.0, blackAt(opacity)}});
    canvas.drawRect(QRectF(QPointF(0, 0), size), scrim);
}

} // namespace cv::ui
