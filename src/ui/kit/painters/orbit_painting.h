#pragma once
// The two drawing steps every orbit painter shares: a glowing dot on an orbit
// and a ring of evenly spread arcs.

#include <QRegion>
#include <functional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

// A dot at `angle` on the orbit of `orbitRadius` around `center`: a blurred
// glow (skipped when glowRadius or glowAlpha is 0) under a sharp core.
void drawOrbitDot(Canvas &canvas, QPointF center, const QColor &color, double angle, double coreAlpha,
                  double coreRadius, double glowAlpha, double glowBlur, double glowRadius, double orbitRadius);

// What a turning orbit can change in a view of `size`: all of it but the
// largest square inside the circle of `clearRadius` about its centre, where
// nothing moves (the orbit's innermost ring and dot lie outside that circle).
// A centre view inside that square is then not repainted at each step.
QRegion orbitMotionRegion(QSize size, double clearRadius);

// `count` arcs on the circle of `radius` around `center`, arc i starting at
// 2π·i/count + startOffset and sweeping `sweep` clockwise, the whole ring
// turned by `rotation`; arc i in `color` at opacity alphaFor(i).
void drawArcRing(Canvas &canvas, QPointF center, const std::function<double(int)> &alphaFor, int count,
                 const QColor &color, double radius, double rotation, double strokeWidth, double sweep,
                 double startOffset = 0, Qt::PenCapStyle strokeCap = Qt::RoundCap);

// A ring of arcs whose starts are given explicitly (k·step + offset), each
// with its own opacity and stroke width, turned by `rotation`.
struct ArcStroke {
    double start;
    double sweep;
    double strokeWidth;
    QColor color;
};
void drawTurnedArcs(Canvas &canvas, QPointF center, double radius, double rotation, const std::vector<ArcStroke> &arcs);

} // namespace cv::ui
