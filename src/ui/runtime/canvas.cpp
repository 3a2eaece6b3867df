/*
 * Builds descriptions of linear, radial and sweep gradients. Each factory sets the kind and the
 * geometry that kind uses and leaves other fields at their defaults, so shaders built from equal
 * arguments compare equal.
 */
#include "ui/runtime/canvas.h"

namespace cv::ui {

Shader Shader::linearGradient(QPointF from, QPointF to, QVector<GradientStop> stops) {
    Shader s;
    s.kind = Kind::linear;
    s.from = from;
    s.to = to;
    s.stops = std::move(stops);
    return s;
}

Shader Shader::radialGradient(QPointF center, double radius, QVector<GradientStop> stops) {
    Shader s;
    s.kind = Kind::radial;
    s.center = center;
    s.radius = radius;
    s.stops = std::move(stops);
    return s;
}

Shader Shader::sweepGradient(QPointF center, double startAngle, QVector<GradientStop> stops) {
    Shader s;
    s.kind = Kind::sweep;
    s.center = center;
    s.startAngle = startAngle;
    s.stops = std::move(stops);
    return s;
}

} // namespace cv::ui
