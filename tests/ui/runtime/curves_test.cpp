/*
 * Checks the easing curves as plain functions of t, with no clock: known points, exact ends,
 * overshoot and reversal.
 */
#include <gtest/gtest.h>

#include "ui/runtime/curves.h"

using namespace cv::ui;

namespace {
struct CurveCase {
    const char *name;
    Curve curve;
    double t;
    double expected;
};
} // namespace

// easeInOut is also checked at 0.25, because at 0.5 its symmetry gives 0.5, just as a straight
// line would.
TEST(Curves, MatchTheBezierConstants) {
    // Reference values of the cubic Béziers (x1, y1, x2, y2) at the given t.
    const CurveCase cases[] = {
        {"easeIn", curves::easeIn(), 0.5, 0.3153},
        {"easeOut", curves::easeOut(), 0.5, 0.6847},
        {"easeInOut", curves::easeInOut(), 0.5, 0.5},
        {"easeInOut", curves::easeInOut(), 0.25, 0.1292},
        {"easeOutCubic", curves::easeOutCubic(), 0.5, 0.8751},
        {"easeInCubic", curves::easeInCubic(), 0.5, 0.1453},
        {"fastOutSlowIn", curves::fastOutSlowIn(), 0.5, 0.7745},
        {"linear", curves::linear(), 0.37, 0.37},
        {"decelerate", curves::decelerate(), 0.5, 0.75},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(c.curve.transform(c.t), c.expected, 0.004) << c.name << " at " << c.t;
}

// The ends are compared exactly, without a tolerance, so that an eased run lands on its target
// even when the curve overshoots on the way.
TEST(Curves, EndsAreExactAndInputIsClamped) {
    for (const auto &curve : {curves::easeOutBack(), curves::elasticOut(), curves::easeInOutCubic()}) {
        EXPECT_EQ(curve.transform(0.0), 0.0);
        EXPECT_EQ(curve.transform(1.0), 1.0);
        EXPECT_EQ(curve.transform(-3.0), 0.0);
        EXPECT_EQ(curve.transform(7.0), 1.0);
    }
}

TEST(Curves, EaseOutBackOvershoots) {
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, curves::easeOutBack().transform(i / 100.0));
    EXPECT_GT(peak, 1.05);
}

// Flipping turns the curve about its centre, f(t) becoming 1 - f(1 - t), so 0.3 is read from the
// original at 0.7.
TEST(Curves, FlippedPlaysBackwards) {
    const Curve in = curves::easeIn();
    EXPECT_NEAR(in.flipped().transform(0.3), 1.0 - in.transform(0.7), 1e-12);
}
