/*
 * Draws round, orbit-like controls on a Canvas and works out the flame button's look as plain
 * numbers. Each painter takes its centre from the given size, turns the animated values of its
 * parameters into angles and opacities, and passes most of its arcs and dots to drawTurnedArcs and
 * drawOrbitDot. No state is kept between calls, so equal parameters give an equal picture. Later
 * draws cover earlier ones, so their order matters.
 */
#include "ui/kit/painters/control_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/painters/orbit_painting.h"

namespace cv::ui {

void paintFabOrbital(Canvas &canvas, QSizeF size, const FabOrbitalPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    std::vector<ArcStroke> outer, inner;
    for (int k = 0; k < 3; ++k)
        outer.push_back({k * 2 * kPi / 3, kPi / 2.8, 1.0, withOpacity(p.color, 0.45)});
    for (int k = 0; k < 4; ++k)
        inner.push_back({k * kPi / 2, kPi / 4.2, 0.55, withOpacity(p.color, 0.18)});
    // The rings turn a whole turn in opposite directions as progress goes from 0 to 1, so both
    // ends show the same picture and a repeating clock has no jump. The radii 29 and 22 don't
    // follow `size`.
    drawTurnedArcs(canvas, c, 29, 2 * kPi * p.progress, outer);
    drawTurnedArcs(canvas, c, 22, -2 * kPi * p.progress, inner);
}

void paintSignalArc(Canvas &canvas, QSizeF size, const SignalArcPainter &p) {
    const double w = size.width();
    const QPointF c(size.width() / 2, size.height() / 2);
    const double L = p.level, i = p.idle;
    // This test also guards the dereference below: a missing colour always takes the white branch.
    const bool white = L <= 0.04 || !p.color;
    const QColor tint = white ? QColor(Qt::white) : *p.color;
    const double r = 0.36 * w;
    std::vector<ArcStroke> arcs;
    for (int k = 0; k < 3; ++k) {
        // Coloured arcs get stronger with k: at L = 1 and i = 0 they are 0.30, 0.34 and 0.38.
        // White arcs all share one opacity.
        const double opacity = 0.12 + 0.05 * i + 0.18 * L + (white ? 0.0 : 0.04 * k);
        arcs.push_back({k * 2 * kPi / 3 + 0.35, kPi / 2.6, k == 0 ? 1.2 : 0.75, withOpacity(tint, opacity)});
    }
    drawTurnedArcs(canvas, c, r, 0.25 * i, arcs);

    const double g = std::clamp(L, 0.0, 1.0);
    const double wobble = 0.06 * std::sin(2 * kPi * i);
    const double m = std::clamp(0.38 + 0.55 * L + 0.08 * i, 0.0, 1.0);
    // The two dots leave the bottom (kPi / 2) in opposite directions: at g = 0 they coincide there
    // but for the wobble, at 0.5 they are at the left and right, and at 1 they meet at the top.
    drawOrbitDot(canvas, c, tint, kPi / 2 + kPi * g + wobble, m, 1.7, 0.4 * m, 5, 3.8, r);
    drawOrbitDot(canvas, c, tint, kPi / 2 - kPi * g - wobble, 0.88 * m, 1.2, 0.28 * m, 3, 2.8, r);
    // An orbit radius of 0 puts the dot on the centre passed in, here the top of the circle.
    if (p.matched) drawOrbitDot(canvas, c - QPointF(0, r), tint, 0, 0.95, 2.2, 0.32 + 0.24 * i, 7, 6.5, 0);
}

void paintMatchOrbit(Canvas &canvas, QSizeF size, const MatchOrbitPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double R = size.width() / 2 - 1;
    std::vector<ArcStroke> outer, inner;
    for (int k = 0; k < 3; ++k)
        outer.push_back({k * 2 * kPi / 3, kPi / 3.2, 0.9, withOpacity(p.color, 0.55)});
    for (int k = 0; k < 4; ++k)
        inner.push_back({k * kPi / 2, kPi / 4.5, 0.5, withOpacity(p.color, 0.26)});
    drawTurnedArcs(canvas, c, R, 2 * kPi * p.progress, outer);
    drawTurnedArcs(canvas, c, 0.76 * R, -2 * kPi * p.progress, inner);
}

void paintZemiSpinner(Canvas &canvas, QSizeF size, const ZemiPainter &p) {
    const double s = std::min(size.width(), size.height());
    const QPointF c(size.width() / 2, size.height() / 2);
    const double glowRadius = (0.32 + 0.08 * p.pulse) * (s / 2) * 2.2;
    Paint glow = Paint::fill(p.color);
    glow.shader =
        Shader::radialGradient(c, glowRadius, {{0.0, withOpacity(p.color, 0.85)}, {1.0, withOpacity(p.color, 0.0)}});
    canvas.drawCircle(c, glowRadius, glow);
    const double r = s / 2 - 4;
    canvas.drawCircle(c, r, Paint::stroke(whiteAt(0.06), 2.2));
    Paint tail = Paint::stroke(p.color, 3.0);
    // The gradient starts at the arc's own angle so that it turns along. The arc covers 1.6π of
    // 2π, so its tip sits at 0.8 of the gradient, a fifth of the way from the 0.6 tint to white.
    tail.shader = Shader::sweepGradient(
        c, p.angle, {{0.0, withOpacity(p.color, 0.0)}, {0.75, withOpacity(p.color, 0.6)}, {1.0, whiteAt(0.95)}});
    canvas.drawCircleArc(c, r, p.angle, 1.6 * kPi, tail);
    const QPointF head = pointOnCircle(c, r, p.angle + 1.6 * kPi);
    Paint headGlow = Paint::fill(Qt::white);
    headGlow.shader = Shader::radialGradient(head, 8, {{0.0, whiteAt(0.9)}, {1.0, whiteAt(0.0)}});
    canvas.drawCircle(head, 8, headGlow);
    canvas.drawCircle(head, 2.2, Paint::fill(Qt::white));
}

FlameLook flameLook(double v, double idle, bool matched, bool hasColor) {
    FlameLook look{};
    // The idle sway applies only above 0.02, so an empty flame stays still.
    look.shownLevel = std::clamp(v > 0.02 ? v + 0.025 * std::sin(kPi * idle) : v, 0.0, 1.0);
    // A match wins over a missing colour.
    if (matched)
        look.haloOpacity = 0.38 + 0.28 * idle;
    else if (!hasColor)
        look.haloOpacity = 0;
    else
        look.haloOpacity = 0.1 + 0.1 * idle + 0.18 * v;
    look.haloBlur = matched ? 15 + 8 * idle : 12 + 6 * idle;
    return look;
}

} // namespace cv::ui
