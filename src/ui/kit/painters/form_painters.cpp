/*
 * Paints form controls from the size and parameters alone, keeping nothing between calls. The
 * dashed outline takes two steps: dashedPath cuts a path into open pieces by length, and the
 * caller strokes them as one path.
 */
#include "ui/kit/painters/form_painters.h"

#include <cmath>

#include "ui/runtime/fonts.h"

namespace cv::ui {

void paintBackArc(Canvas &canvas, QSizeF size, const BackArcPainter &) {
    const double w = size.width(), h = size.height();
    for (int k = 0; k < 2; ++k) {
        const double radius = (0.22 + 0.1 * k) * w;
        const QPointF center(w / 2 + 0.14 * radius, h / 2);
        const Paint paint = k == 0 ? Paint::stroke(whiteAt(0.55), 1.4) : Paint::stroke(whiteAt(0.22), 0.9);
        // From 0.56π the sweep of 0.88π ends at 1.44π, so each arc is centred on π and bulges to
        // the left.
        canvas.drawCircleArc(center, radius, 0.56 * kPi, 0.88 * kPi, paint);
    }
    canvas.drawCircle(QPointF(w / 2 + 0.28 * w, h / 2), 1.4, Paint::fill(whiteAt(0.4)));
}

void paintColorCircle(Canvas &canvas, QSizeF size, const ColorCirclePainter &params) {
    const double s = params.selected;
    const QPointF c(size.width() / 2, size.height() / 2);
    const double radius = std::min(size.width(), size.height()) / 2;
    const QColor idleBorder = params.color ? withOpacity(*params.color, 0.4) : whiteAt(0.2);
    const QColor border = lerpColor(idleBorder, whiteAt(0.9), s);
    const double borderWidth = lerp(1.5, 2.5, s);
    if (params.color) canvas.drawCircle(c, radius, Paint::fill(*params.color));
    // The stroke is centred on its radius, so moving it in by half its width keeps the outer edge
    // at `radius` while the border grows from 1.5 to 2.5.
    canvas.drawCircle(c, radius - borderWidth / 2, Paint::stroke(border, borderWidth));
    if (!params.color) {
        // auto_awesome: the sparkle of the automatic colour.
        canvas.drawText(c, QString(QChar(0xe65f)), Fonts::icons(14), whiteAt(lerp(0.3, 0.8, s)));
    } else if (s > 0) {
        canvas.drawText(c, QString(QChar(0xe5ca)), Fonts::icons(16), whiteAt(s)); // check
    }
}

QPainterPath dashedPath(const QPainterPath &path, double dash, double gap) {
    QPainterPath dashes;
    const double length = path.length();
    // An empty path or dash gives no dashes. `dash + gap` must be positive too, as it is what
    // advances the loop.
    if (length <= 0 || dash <= 0) return dashes;
    // Curved stretches are followed in steps of at most one unit.
    constexpr double kStep = 1.0;
    for (double start = 0; start < length; start += dash + gap) {
        // The last dash is cut at the path's end: length 12 with dash 5 and gap 4 gives 0 to 5 and
        // 9 to 12.
        const double end = std::min(start + dash, length);
        dashes.moveTo(path.pointAtPercent(path.percentAtLength(start)));
        // Stops short of `end`, which is added once afterwards: a dash from 0 to 5 gets points at
        // 1, 2, 3, 4 and then 5.
        for (double at = std::min(start + kStep, end); at < end; at += kStep)
            dashes.lineTo(path.pointAtPercent(path.percentAtLength(at)));
        dashes.lineTo(path.pointAtPercent(path.percentAtLength(end)));
    }
    return dashes;
}

void paintIdentityDashedRect(Canvas &canvas, QSizeF size, const IdentityDashedRectPainter &params) {
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 18, 18);
    // Flat caps keep the gaps at 4; round ones would add 0.6 to both ends of each dash and leave
    // 2.8.
    Paint paint = Paint::stroke(params.color, 1.2, Qt::FlatCap);
    canvas.drawPath(dashedPath(outline, 5, 4), paint);
}

} // namespace cv::ui
