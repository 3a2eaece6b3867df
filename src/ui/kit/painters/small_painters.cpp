/*
 * Draws two small indicators from their parameters, without state: a pair of rings turning against
 * each other through drawArcRing, and one or two arcs for the read state.
 */
#include "ui/kit/painters/small_painters.h"

#include "ui/kit/painters/orbit_painting.h"

namespace cv::ui {

void paintSendButtonOrbit(Canvas &canvas, QSizeF size, const SendButtonOrbitPainter &params) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double a = params.active ? 0.55 : 0.22;
    const double r = 2 * kPi * params.value;
    // When active, the three arcs have opacities of about 0.39, 0.47 and 0.55; otherwise they have
    // 0.4 times that.
    drawArcRing(
        canvas, c, [a](int i) { return a * (0.7 + 0.15 * i); }, 3, params.color, 23, r, 0.9, 5 * kPi / 16);
    drawArcRing(
        canvas, c, [a](int) { return a * 0.5; }, 4, params.color, 19, -r, 0.6, 2 * kPi / 9);
}

void paintReadStatus(Canvas &canvas, QSizeF size, const ReadStatusPainter &params) {
    const double w = size.width(), h = size.height();
    const double radius = 0.68 * h / 2;
    // The sweep is centred on angle 0, so the arcs bulge to the right, and a read message shows
    // two of them 0.28 w apart.
    const double start = -0.44 * kPi, sweep = 0.88 * kPi;
    if (!params.isRead) {
        canvas.drawCircleArc(QPointF(0.5 * w, 0.5 * h), radius, start, sweep, Paint::stroke(whiteAt(0.3), 1.3));
        return;
    }
    canvas.drawCircleArc(QPointF(0.3 * w, 0.5 * h), radius, start, sweep,
                         Paint::stroke(withOpacity(params.color, 0.55), 1.0));
    canvas.drawCircleArc(QPointF(0.58 * w, 0.5 * h), radius, start, sweep,
                         Paint::stroke(withOpacity(params.color, 0.92), 1.3));
}

} // namespace cv::ui
