/*
 * Paints the input pill in layers and computes which part of it an orbit step touches. The body
 * comes first, then the faint rim, then the orbiting highlight, and while active a blurred glow on
 * top. Only the highlight depends on the orbit value, which is why repainting the band from
 * chatInputPillRim is enough between steps.
 */
#include "ui/chatkit/widgets/chat_input_pill_painter.h"

#include <QPainterPath>
#include <algorithm>

namespace cv::ui {

void paintChatInputPill(Canvas &canvas, QSizeF size, const ChatInputPillPainter &params) {
    const QRectF body(QPointF(0, 0), size);
    // Caps the radius at half the height: a pill 40 high with radius 24 uses 20.
    const double r = std::min(params.radius, size.height() / 2);
    const QColor a = params.accent;
    const bool active = params.active;
    Paint fill = Paint::fill(params.fill);
    if (active)
        fill.shader = Shader::linearGradient(body.bottomLeft(), body.topRight(),
                                             {{0, withOpacity(a, 0.10)}, {1, withOpacity(a, 0.03)}});
    canvas.drawRoundedRect(body, r, fill);
    // The inset keeps the 0.75 px rim stroke, which reaches 0.375 px to either side of its path,
    // within the body.
    const QRectF rim = body.adjusted(0.45, 0.45, -0.45, -0.45);
    canvas.drawRoundedRect(rim, std::max(0.0, r - 0.45),
                           Paint::stroke(active ? withOpacity(a, 0.14) : whiteAt(0.06), 0.75));
    // Dims the highlight while inactive: its peak opacity falls from 0.88 to 0.352.
    const double k = active ? 1.0 : 0.4;
    Paint highlight = Paint::stroke(Qt::white, active ? 1.1 : 0.85);
    // The start angle turns with the orbit, a full circle for 0 to 1. The stops mirror around 0.5
    // and are transparent at both ends, so no seam shows where the sweep closes.
    highlight.shader = Shader::sweepGradient(rim.center(), params.orbit * 2 * kPi,
                                             {{0.0, withOpacity(a, 0)},
                                              {0.3, withOpacity(a, 0)},
                                              {0.38, withOpacity(a, 0.18 * k)},
                                              {0.44, withOpacity(a, 0.6 * k)},
                                              {0.5, withOpacity(a, 0.88 * k)},
                                              {0.56, withOpacity(a, 0.6 * k)},
                                              {0.62, withOpacity(a, 0.18 * k)},
                                              {0.7, withOpacity(a, 0)},
                                              {1.0, withOpacity(a, 0)}});
    canvas.drawRoundedRect(rim, std::max(0.0, r - 0.45), highlight);
    if (active) {
        Paint glow = Paint::stroke(withOpacity(a, 0.09), 5);
        glow.blurSigma = 6;
        canvas.drawRoundedRect(body, r, glow);
    }
}

QRegion chatInputPillRim(QSize size, double radius) {
    // The highlight's stroke reaches 1.1 px in from the edge; 3 px leaves room
    // for anti-aliasing and the rounding of the polygon below.
    constexpr double kBand = 3;
    const QRectF body(QPointF(0, 0), QSizeF(size));
    const QRectF inner = body.adjusted(kBand, kBand, -kBand, -kBand);
    // A pill no more than 6 px wide or high has no interior left, so the whole of it counts as
    // rim.
    if (inner.isEmpty()) return QRegion(body.toAlignedRect());
    // Shrinking the radius by the band keeps the inner edge parallel to the outer one: 24 becomes
    // 21.
    const double r = std::max(0.0, std::min(radius, body.height() / 2) - kBand);
    QPainterPath innerPath;
    innerPath.addRoundedRect(inner, r, r);
    return QRegion(body.toAlignedRect()) - QRegion(innerPath.toFillPolygon().toPolygon());
}

} // namespace cv::ui
