/*
 * Paints the collapsing orbit stage with its halo, the list spinner and the trash icon, and
 * computes the opacity of pulsing dots. The stage is drawn by two functions fed with the same
 * parameters, which forCollapse derives from one collapse value. Rings and dots go through
 * drawArcRing and drawOrbitDot; a dot that belongs to a ring gets that ring's radius and turning
 * speed where the two should travel together. All of it depends on the arguments only.
 */
#include "ui/kit/painters/orbit_stage_painters.h"

#include <algorithm>
#include <cmath>

#include "ui/kit/painters/orbit_painting.h"

namespace cv::ui {

OrbitStagePainter OrbitStagePainter::forCollapse(double value, double collapse, QColor color, QColor secondary) {
    // Collapse 0.5 gives scale 0.59 and fade 0.5; collapse 1 gives 0.18 and 0. Only the fade is
    // clamped, so a collapse beyond 0..1 still changes the scale.
    return OrbitStagePainter{value, 1.0 - 0.82 * collapse, std::clamp(1.0 - collapse, 0.0, 1.0), color, secondary};
}

void paintOrbitStage(Canvas &canvas, QSizeF size, const OrbitStagePainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double a = 2 * kPi * p.value;
    const double s = p.scale, o = p.fade;
    // Scale acts on the radii here, not on the stroke widths, while fade acts on the opacities.
    // The three arcs have 0.16, 0.23 and 0.30 before fading.
    drawArcRing(
        canvas, c, [o](int i) { return (0.16 + 0.07 * i) * o; }, 3, p.color, 104 * s, a, 1.1, 5 * kPi / 12, 0.3);
    drawArcRing(
        canvas, c, [o](int) { return 0.11 * o; }, 4, p.secondaryColor, 88 * s, -a, 0.8, 2 * kPi / 9, 0.6);
    drawArcRing(
        canvas, c, [o](int) { return 0.08 * o; }, 5, p.color, 72 * s, 1.4 * a, 0.55, kPi / 6, 0);
    drawOrbitDot(canvas, c, p.color, a, 0.9 * o, 1.8 * o, 0.3 * o, 6, 4 * o, 104 * s);
    // This dot turns at -0.6 and the white one at 1.4 times the main angle, so both are back at
    // their start only when value has grown by 5 (3 and 7 turns). Wrapping value at 1 would make
    // them jump.
    drawOrbitDot(canvas, c, p.secondaryColor, -0.6 * a + 1.1 * kPi, 0.75 * o, 1.1 * o, 0.22 * o, 4, 2.5 * o, 88 * s);
    drawOrbitDot(canvas, c, Qt::white, 1.4 * a + kPi / 2, 0.2 * o, 1.5 * o, 0, 0, 0, 72 * s);
}

void paintOrbitStageHalo(Canvas &canvas, QSizeF size, const OrbitStagePainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    canvas.save();
    // Fades the halo and the circle together; the surrounding save and restore keep this opacity
    // and the scaling from later drawing.
    canvas.multiplyOpacity(p.fade);
    canvas.translate(c.x(), c.y());
    // Scaling the canvas also thins the stroke, unlike in paintOrbitStage: the 1 wide circle is
    // 0.18 wide at scale 0.18.
    canvas.scale(p.scale, p.scale);
    Paint halo = Paint::fill(p.color);
    halo.shader = Shader::radialGradient(QPointF(0, 0), 90,
                                         {{0.0, withOpacity(p.color, 0.16)}, {1.0, withOpacity(p.color, 0.0)}});
    canvas.drawCircle(QPointF(0, 0), 90, halo);
    canvas.drawCircle(QPointF(0, 0), 55, Paint::stroke(whiteAt(0.07), 1));
    canvas.restore();
}

void paintOrbitSpinner(Canvas &canvas, QSizeF size, const OrbitSpinnerPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double R = std::min(size.width(), size.height()) / 2;
    // The rings and dots below use 1, -2 and 3 times this angle. These are whole numbers, so value
    // can wrap from 1 to 0 without a visible jump.
    const double g = 2 * kPi * p.value;
    const double pulse = p.pulse;
    // For R = 50 the halo grows from 30 to 36 as pulse goes from 0 to 1.
    const double haloRadius = (0.6 + 0.12 * pulse) * R;
    Paint halo = Paint::fill(p.color);
    halo.shader = Shader::radialGradient(
        c, haloRadius, {{0.0, withOpacity(p.color, 0.16 + 0.06 * pulse)}, {1.0, withOpacity(p.color, 0.0)}});
    canvas.drawCircle(c, haloRadius, halo);
    canvas.drawCircle(c, 0.92 * R, Paint::stroke(withOpacity(p.color, 0.05), 0.5));
    canvas.drawCircle(c, 0.66 * R, Paint::stroke(withOpacity(p.color, 0.05), 0.5));
    drawArcRing(
        canvas, c, [pulse](int i) { return 0.16 + 0.1 * i + 0.04 * pulse; }, 3, p.color, 0.92 * R, g, 0.8, 5 * kPi / 12,
        0.3);
    drawArcRing(
        canvas, c, [pulse](int) { return 0.12 + 0.03 * pulse; }, 4, p.color, 0.66 * R, -2 * g, 0.5, kPi / 4.2, 0.5);
    drawArcRing(
        canvas, c, [](int) { return 0.1; }, 2, p.color, 0.42 * R, 3 * g, 0.4, kPi / 3, 0.2);
    drawOrbitDot(canvas, c, p.color, g, 0.92, 1.8, 0.3, 6, 4, 0.92 * R);
    drawOrbitDot(canvas, c, p.color, -2 * g + 0.7 * kPi, 0.75, 1.2, 0.2, 4, 2.6, 0.66 * R);
    drawOrbitDot(canvas, c, Qt::white, 3 * g + 2 * kPi / 5, 0.22, 1.4, 0, 0, 0, 0.42 * R);
    // Orbit radius 0 makes this the still dot in the middle, which only pulses.
    drawOrbitDot(canvas, c, p.color, 0, 0.3 + 0.18 * pulse, 1.8, 0.07 + 0.05 * pulse, 7, 3 + 1.2 * pulse, 0);
}

void paintOrbitTrash(Canvas &canvas, QSizeF size, const OrbitTrashPainter &params) {
    const double p = std::clamp(params.progress, 0.0, 1.0);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double r = std::min(size.width(), size.height()) / 2 - 1;
    canvas.drawCircle(c, r, Paint::stroke(withOpacity(params.color, 0.18 * p), 1.0));
    // Starts at the top and reaches 1.25π (225°) at full progress, 112.5° at half. The dot drawn
    // next repeats the same end angle to sit on the arc's tip, so both must change together.
    canvas.drawCircleArc(c, r, -kPi / 2, 1.25 * kPi * p, Paint::stroke(withOpacity(params.color, 0.85 * p), 1.4));
    canvas.drawCircle(pointOnCircle(c, r, 1.25 * kPi * p - kPi / 2), 1.4, Paint::fill(withOpacity(params.color, p)));

    Paint glyph = Paint::stroke(withOpacity(params.color, p), 1.3);
    glyph.join = Qt::RoundJoin;
    const double w = 0.42 * size.width(), h = 0.46 * size.height();
    // The lid lies 22% down the glyph's height, leaving the part above it for the handle.
    const double y = c.y() - h / 2 + 0.22 * h;
    canvas.drawLine(QPointF(c.x() - w / 2, y), QPointF(c.x() + w / 2, y), glyph);
    QPainterPath handle;
    handle.moveTo(c.x() - 0.17 * w, y);
    handle.lineTo(c.x() - 0.17 * w, c.y() - h / 2);
    handle.lineTo(c.x() + 0.17 * w, c.y() - h / 2);
    handle.lineTo(c.x() + 0.17 * w, y);
    canvas.drawPath(handle, glyph);
    // Left open at the top, where the lid line closes it. The sides lean inwards, from 0.1 w at
    // the lid to 0.18 w at the bottom.
    QPainterPath can;
    can.moveTo(c.x() - w / 2 + 0.1 * w, y);
    can.lineTo(c.x() - w / 2 + 0.18 * w, c.y() + h / 2);
    can.lineTo(c.x() + w / 2 - 0.18 * w, c.y() + h / 2);
    can.lineTo(c.x() + w / 2 - 0.1 * w, y);
    canvas.drawPath(can, glyph);
    canvas.drawLine(QPointF(c.x(), y + 0.16 * h), QPointF(c.x(), c.y() + h / 2 - 0.12 * h), glyph);
}

double ambientPulseOpacity(double v, int i) {
    // Each dot runs a third of a cycle ahead of the one before. At v = 0 the opacities are about
    // 0.32, 0.49 and 0.15, within a range of 0.12 to 0.52.
    const double phase = std::fmod(v + i / 3.0, 1.0);
    return 0.12 + 0.4 * (std::sin(2 * kPi * phase) + 1) / 2;
}

} // namespace cv::ui
