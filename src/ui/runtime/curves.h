#pragma once
// Easing curves. The kit's motion is given as cubic Bézier control
// points (x1, y1, x2, y2) between (0,0) and (1,1); Qt's QEasingCurve uses
// different polynomials for its named curves, so we solve the Béziers
// ourselves.

#include <functional>

namespace cv::ui {

class Curve {
public:
    // The identity curve.
    Curve();
    explicit Curve(std::function<double(double)> transform) : _transform(std::move(transform)) {}

    // Maps progress t in [0, 1] to the eased value; t is clamped first, and the
    // ends are exact (0 → 0, 1 → 1).
    double transform(double t) const;
    double operator()(double t) const { return transform(t); }

    // The same curve played backwards in time: 1 - f(1 - t).
    Curve flipped() const;

    static Curve cubic(double x1, double y1, double x2, double y2);

private:
    std::function<double(double)> _transform;
};

// Solves a cubic Bézier easing (x1, y1, x2, y2) at t.
double cubicBezier(double x1, double y1, double x2, double y2, double t);

namespace curves {
Curve linear();
Curve ease();           // (0.25, 0.1, 0.25, 1)
Curve easeIn();         // (0.42, 0, 1, 1)
Curve easeOut();        // (0, 0, 0.58, 1)
Curve easeInOut();      // (0.42, 0, 0.58, 1)
Curve easeInCubic();    // (0.55, 0.055, 0.675, 0.19)
Curve easeOutCubic();   // (0.215, 0.61, 0.355, 1)
Curve easeInOutCubic(); // (0.645, 0.045, 0.355, 1)
Curve fastOutSlowIn();  // (0.4, 0, 0.2, 1)
Curve easeOutBack();    // (0.175, 0.885, 0.32, 1.275)
Curve decelerate();     // 1 - (1 - t)^2
Curve elasticOut(double period = 0.4);
} // namespace curves

} // namespace cv::ui
