/*
 * Evaluates easing functions held as callables. Curve::transform clamps its input and returns both
 * ends itself, so a wrapped function need not be exact there. The cubic curves go through
 * cubicBezier, which searches for the curve parameter whose x is close to t and returns the y at
 * that parameter.
 */
#include "ui/runtime/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cv::ui {

Curve::Curve() : _transform([](double t) { return t; }) {}

double Curve::transform(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0.0 || t == 1.0) return t;
    return _transform(t);
}

Curve Curve::flipped() const {
    auto inner = _transform;
    return Curve([inner](double t) { return 1.0 - inner(1.0 - t); });
}

Curve Curve::cubic(double x1, double y1, double x2, double y2) {
    return Curve([=](double t) { return cubicBezier(x1, y1, x2, y2, t); });
}

namespace {
// One coordinate of a Bézier from 0 to 1; the start point's term is zero and so left out.
double bezierPoint(double a, double b, double m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
}
} // namespace

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
    // Bisection on x: the curve's x is monotonic for x1, x2 in [0, 1].
    constexpr double kErrorBound = 0.001;
    double start = 0.0;
    double end = 1.0;
    while (true) {
        // For easeInOut at t = 0.5, the first midpoint 0.5 already gives x = 0.5, and y is 0.5
        // too.
        const double midpoint = (start + end) / 2;
        const double estimate = bezierPoint(x1, x2, midpoint);
        if (std::abs(t - estimate) < kErrorBound) return bezierPoint(y1, y2, midpoint);
        if (estimate < t)
            start = midpoint;
        else
            end = midpoint;
    }
}

namespace curves {
Curve linear() { return Curve(); }
Curve ease() { return Curve::cubic(0.25, 0.1, 0.25, 1.0); }
Curve easeIn() { return Curve::cubic(0.42, 0.0, 1.0, 1.0); }
Curve easeOut() { return Curve::cubic(0.0, 0.0, 0.58, 1.0); }
Curve easeInOut() { return Curve::cubic(0.42, 0.0, 0.58, 1.0); }
Curve easeInCubic() { return Curve::cubic(0.55, 0.055, 0.675, 0.19); }
Curve easeOutCubic() { return Curve::cubic(0.215, 0.61, 0.355, 1.0); }
Curve easeInOutCubic() { return Curve::cubic(0.645, 0.045, 0.355, 1.0); }
Curve fastOutSlowIn() { return Curve::cubic(0.4, 0.0, 0.2, 1.0); }
// The control value 1.275 lifts the curve above 1 before it settles, so callers must accept
// results outside 0..1.
Curve easeOutBack() { return Curve::cubic(0.175, 0.885, 0.32, 1.275); }
Curve decelerate() {
    return Curve([](double t) {
        const double u = 1.0 - t;
        return 1.0 - u * u;
    });
}
Curve elasticOut(double period) {
    return Curve([period](double t) {
        // The quarter-period shift makes the sine -1 at t = 0, so the formula starts at 0.
        const double s = period / 4.0;
        return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (std::numbers::pi * 2.0) / period) + 1.0;
    });
}
} // namespace curves

} // namespace cv::ui
