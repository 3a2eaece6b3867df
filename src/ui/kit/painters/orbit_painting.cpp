/*
 * Supplies the drawing steps orbit pictures share, and the region a turning orbit needs repainted.
 * Both ring functions move the origin to the centre, turn the canvas and draw around (0, 0), with
 * save and restore paired so that the caller's transform survives. The dot is placed by computing
 * its point instead.
 */
#include "ui/kit/painters/orbit_painting.h"

#include <cmath>

namespace cv::ui {

void drawOrbitDot(Canvas &canvas, QPointF center, const QColor &color, double angle, double coreAlpha,
                  double coreRadius, double glowAlpha, double glowBlur, double glowRadius, double orbitRadius) {
    const QPointF dot = pointOnCircle(center, orbitRadius, angle);
    if (glowRadius > 0 && glowAlpha > 0) {
        Paint glow = Paint::fill(withOpacity(color, glowAlpha));
        glow.blurSigma = glowBlur;
        canvas.drawCircle(dot, glowRadius, glow);
    }
    canvas.drawCircle(dot, coreRadius, Paint::fill(withOpacity(color, coreAlpha)));
}

QRegion orbitMotionRegion(QSize size, double clearRadius) {
    const QRegion all(QRect(QPoint(0, 0), size));
    // Inset by a pixel for antialiasing, rounded inwards.
    const int half = static_cast<int>(std::floor((clearRadius - 1) / std::sqrt(2.0)));
    // A clearRadius of 50 gives 49 / √2 = 34.6, so half is 34. With no room for a square, the
    // whole view counts as moving.
    if (half <= 0) return all;
    const QPoint c(size.width() / 2, size.height() / 2);
    // A QRect made from two corners includes both, hence the -1: 34 gives a square 68 wide, not
    // 69.
    return all - QRegion(QRect(c - QPoint(half, half), c + QPoint(half - 1, half - 1)));
}

void drawArcRing(Canvas &canvas, QPointF center, const std::function<double(int)> &alphaFor, int count,
                 const QColor &color, double radius, double rotation, double strokeWidth, double sweep,
                 double startOffset, Qt::PenCapStyle strokeCap) {
    if (count <= 0) return;
    canvas.save();
    canvas.translate(center.x(), center.y());
    // Must follow the translation, or the ring would swing around the canvas origin instead of its
    // own centre.
    canvas.rotate(rotation);
    for (int i = 0; i < count; ++i) {
        const Paint paint = Paint::stroke(withOpacity(color, alphaFor(i)), strokeWidth, strokeCap);
        // The product is already a double when divided by count, so i = 1 of 3 gives 2π/3 rather
        // than an integer 0.
        canvas.drawCircleArc(QPointF(0, 0), radius, 2 * kPi * i / count + startOffset, sweep, paint);
    }
    canvas.restore();
}

void drawTurnedArcs(Canvas &canvas, QPointF center, double radius, double rotation,
                    const std::vector<ArcStroke> &arcs) {
    canvas.save();
    canvas.translate(center.x(), center.y());
    canvas.rotate(rotation);
    for (const auto &arc : arcs)
        canvas.drawCircleArc(QPointF(0, 0), radius, arc.start, arc.sweep, Paint::stroke(arc.color, arc.strokeWidth));
    canvas.restore();
}

} // namespace cv::ui
