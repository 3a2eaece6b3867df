/*
 * Draws two decorations from their parameters alone, with no state between calls: rings of turning
 * arcs, and an icon of three arcs, a circle and a dot.
 */
#include "ui/chatkit/widgets/one_time_painters.h"

#include <numbers>

namespace cv::ui {

namespace {

struct Ring {
    // Speed is in turns per run of t from 0 to 1; a negative one turns the other way.
    double opacity, radius, speed, stroke;
};
constexpr Ring kRings[] = {{0.07, 52, 1.0, 0.6}, {0.05, 70, -0.7, 0.5}, {0.04, 88, 0.5, 0.45}};
} // namespace

void paintOneTimeOrbit(Canvas &canvas, QSizeF size, const OneTimeOrbitPainter &params) {
    const QPointF center(size.width() / 2, size.height() / 2);
    for (const Ring &ring : kRings) {
        const double rotation = params.t * 2 * kPi * ring.speed;
        const Paint paint = Paint::stroke(withOpacity(params.color, ring.opacity), ring.stroke, Qt::RoundCap);
        // Three arcs a third of a turn (2.094) apart, each 0.9817 long, leave gaps of about 1.113
        // radians.
        for (int j = 0; j < 3; ++j)
            canvas.drawCircleArc(center, ring.radius, j * 2 * kPi / 3 + rotation + 0.4, 0.9817, paint);
    }
}

void paintViewOnceIcon(Canvas &canvas, QSizeF size, const ViewOnceIconPainter &params) {
    const double w = std::min(size.width(), size.height());
    const QPointF center(size.width() / 2, size.height() / 2);
    const bool spent = params.spent;
    for (int i = 0; i < 3; ++i) {
        // Each arc is stronger than the one before: 0.55, 0.68, 0.81, or 0.28, 0.38, 0.48 when
        // spent.
        const double opacity = spent ? 0.28 + 0.1 * i : 0.55 + 0.13 * i;
        const double start = i * 2 * kPi / 3 + (spent ? 0.6 : 0.55);
        canvas.drawCircleArc(center, 0.44 * w, start, spent ? 0.8727 : 0.924,
                             Paint::stroke(withOpacity(params.color, opacity), spent ? 1.0 : 1.1, Qt::RoundCap));
    }
    canvas.drawCircle(center, 0.2 * w,
                      Paint::stroke(withOpacity(params.color, spent ? 0.3 : 0.5), spent ? 0.8 : 0.9, Qt::RoundCap));
    // Unlike the arcs and the circle, the dot does not scale with the icon.
    canvas.drawCircle(center, spent ? 2.2 : 3, Paint::fill(withOpacity(params.color, spent ? 0.55 : 0.9)));
}

} // namespace cv::ui
