/*
 * Checks orbit-style painters by recording their canvas operations and reading back radius,
 * angles, opacity, blur and transform. The shared ring and dot helpers are tested first, then the
 * painters for buttons, read marks, stage, trash and spinner. Many checks pick operations by
 * index, so they also fix the drawing order: a ring's arcs follow one another, and a glow precedes
 * its core. Ring rotation is read from the transform, separately from the start angle of each arc.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/kit/painters/orbit_stage_painters.h"
#include "ui/kit/painters/small_painters.h"
#include "ui/runtime/recording_canvas.h"

using namespace cv::ui;
using Kind = CanvasOp::Kind;

namespace {
// Rotation of an op's transform, in radians.
double rotationOf(const CanvasOp &op) { return std::atan2(op.transform.m12(), op.transform.m11()); }
double alphaOf(const CanvasOp &op) { return op.paint.color.alphaF(); }
// Tolerance of one 8-bit step, for opacities that are compared as fractions.
constexpr double kAlphaStep = 1.0 / 255;
} // namespace

TEST(OrbitPainting, EmptyRingDrawsNothingAndLeavesTheCanvas) {
    RecordingCanvas canvas;
    drawArcRing(
        canvas, QPointF(10, 10), [](int) { return 1.0; }, 0, Qt::white, 5, 1, 1, 1);
    EXPECT_TRUE(canvas.ops().empty());
}

TEST(OrbitPainting, ArcRingSpreadsArcsEvenlyBeforeRotation) {
    RecordingCanvas canvas;
    drawArcRing(
        canvas, QPointF(50, 40), [](int i) { return 0.1 * (i + 1); }, 4, Qt::red, 20, 0.7, 1.5, 0.3);
    const auto arcs = canvas.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The starts are 0, π/2, π and 3π/2 whatever the rotation; the 0.7 appears only in the
        // transform checked below.
        EXPECT_DOUBLE_EQ(arcs[i].startAngle, i * kPi / 2);
        EXPECT_DOUBLE_EQ(arcs[i].sweepAngle, 0.3);
        EXPECT_DOUBLE_EQ(arcs[i].radius, 20);
        // Arcs are drawn around the origin, and the transform carries that origin to the ring's
        // centre at (50, 40).
        EXPECT_EQ(arcs[i].p1, QPointF(0, 0));
        EXPECT_NEAR(rotationOf(arcs[i]), 0.7, 1e-12);
        EXPECT_EQ(arcs[i].transform.map(QPointF(0, 0)), QPointF(50, 40));
        EXPECT_NEAR(alphaOf(arcs[i]), 0.1 * (i + 1), kAlphaStep);
        EXPECT_EQ(arcs[i].paint.cap, Qt::RoundCap);
        EXPECT_FALSE(arcs[i].useCenter);
    }
    // A depth of zero means every save was matched by a restore, so the caller's transform is
    // untouched.
    EXPECT_EQ(canvas.depth(), 0);
}

TEST(OrbitPainting, DotGlowLiesUnderTheCoreAndVanishesAtZeroAlpha) {
    RecordingCanvas canvas;
    drawOrbitDot(canvas, QPointF(0, 0), Qt::blue, kPi / 2, 0.9, 1.8, 0.3, 6, 4, 10);
    auto circles = canvas.draws(Kind::circle);
    ASSERT_EQ(circles.size(), 2u);
    // Recording order is stacking order: the blurred circle comes first and therefore lies beneath
    // the sharp core.
    EXPECT_EQ(circles[0].paint.blurSigma, 6);
    EXPECT_EQ(circles[0].radius, 4);
    EXPECT_EQ(circles[1].paint.blurSigma, 0);
    EXPECT_NEAR(circles[1].p1.y(), 10, 1e-12); // π/2 points down
    EXPECT_NEAR(circles[1].p1.x(), 0, 1e-12);
    RecordingCanvas noGlow;
    // Same dot with a glow opacity of 0 instead of 0.3: the glow circle is left out altogether,
    // not drawn transparent.
    drawOrbitDot(noGlow, QPointF(0, 0), Qt::blue, 0, 0.9, 1.8, 0, 6, 4, 10);
    EXPECT_EQ(noGlow.draws(Kind::circle).size(), 1u);
}

TEST(SendButtonOrbit, RingsAndOpacities) {
    for (bool active : {true, false}) {
        RecordingCanvas canvas;
        paintSendButtonOrbit(canvas, QSizeF(48, 48), {0.25, Qt::green, active});
        // Base opacity that both rings scale. When active, the outer arcs get 0.385, 0.4675 and
        // 0.55, and the inner ones 0.275.
        const double a = active ? 0.55 : 0.22;
        const auto arcs = canvas.draws(Kind::arc);
        ASSERT_EQ(arcs.size(), 7u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(arcs[i].radius, 23);
            EXPECT_NEAR(alphaOf(arcs[i]), a * (0.7 + 0.15 * i), kAlphaStep);
            // A phase of 0.25 is a quarter turn: forward for the outer ring here, backward for the
            // inner ring below.
            EXPECT_NEAR(rotationOf(arcs[i]), kPi / 2, 1e-12);
            EXPECT_DOUBLE_EQ(arcs[i].sweepAngle, 5 * kPi / 16);
        }
        for (int i = 3; i < 7; ++i) {
            EXPECT_EQ(arcs[i].radius, 19);
            EXPECT_NEAR(alphaOf(arcs[i]), a * 0.5, kAlphaStep);
            EXPECT_NEAR(rotationOf(arcs[i]), -kPi / 2, 1e-12);
            EXPECT_EQ(arcs[i].paint.strokeWidth, 0.6);
        }
    }
}

TEST(ReadStatus, SentIsOneWhiteArcReadIsTwoInTheColour) {
    RecordingCanvas sent;
    paintReadStatus(sent, QSizeF(18, 11), {false, Qt::red});
    auto arcs = sent.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0].paint.color, withOpacity(Qt::white, 0.3));
    EXPECT_NEAR(arcs[0].radius, 0.68 * 11 / 2, 1e-12);
    EXPECT_NEAR(arcs[0].startAngle, -0.44 * kPi, 1e-12);
    RecordingCanvas read;
    paintReadStatus(read, QSizeF(18, 11), {true, Qt::red});
    arcs = read.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].p1, QPointF(0.3 * 18, 5.5));
    EXPECT_EQ(arcs[1].paint.color, withOpacity(Qt::red, 0.92));
    // The inner parentheses are required: without them the preprocessor would split the macro
    // argument at the commas inside the braces.
    EXPECT_FALSE((ReadStatusPainter{true, Qt::red} == ReadStatusPainter{false, Qt::red}));
}

TEST(OrbitStage, CollapseShrinksRingsAndFadesEverything) {
    RecordingCanvas canvas;
    paintOrbitStage(canvas, QSizeF(220, 220), OrbitStagePainter::forCollapse(0, 1.0, Qt::cyan, Qt::magenta));
    for (const auto &arc : canvas.draws(Kind::arc))
        EXPECT_EQ(arc.paint.color.alpha(), 0);
    const auto arcs = canvas.draws(Kind::arc);
    // Full collapse leaves the outer ring at 18% of 104, which is 18.72. The rings vanish by
    // fading, whereas the dots shrink to nothing.
    EXPECT_NEAR(arcs.front().radius, 104 * 0.18, 1e-9);
    for (const auto &dot : canvas.draws(Kind::circle))
        EXPECT_EQ(dot.radius, 0);
}

namespace {
// What a painted stage looks like: its three ring radii, outermost first, the
// strongest alpha of anything drawn and the largest dot core.
struct StageLook {
    std::vector<double> ringRadii;
    int maxAlpha = 0;
    double dotCore = 0;
};

StageLook paintStageAt(double collapse) {
    RecordingCanvas canvas;
    paintOrbitStage(canvas, QSizeF(220, 220), OrbitStagePainter::forCollapse(0, collapse, Qt::cyan, Qt::magenta));
    StageLook look;
    const auto arcs = canvas.draws(Kind::arc);
    // Non-fatal because ASSERT macros cannot be used in a function that returns a value. The
    // bounds check below keeps a short list from being read past its end, and the callers then
    // assert that three radii came back.
    EXPECT_EQ(arcs.size(), 12u);
    for (std::size_t first : {0u, 3u, 7u}) // rings of 3, 4 and 5 arcs
        if (first < arcs.size()) look.ringRadii.push_back(arcs[first].radius);
    for (const auto &op : canvas.draws())
        look.maxAlpha = std::max(look.maxAlpha, op.paint.color.alpha());
    // Blurred circles are glows and would exaggerate the size, so only sharp ones count as cores.
    for (const auto &dot : canvas.draws(Kind::circle))
        if (dot.paint.blurSigma == 0) look.dotCore = std::max(look.dotCore, dot.radius);
    return look;
}
} // namespace

TEST(OrbitStage, CollapsingShrinksAndFadesStepByStepFromTheFullStage) {
    const StageLook full = paintStageAt(0);
    ASSERT_EQ(full.ringRadii.size(), 3u);
    EXPECT_EQ(full.ringRadii, (std::vector<double>{104, 88, 72}));
    EXPECT_GT(full.maxAlpha, 0);
    // 110 is half of the 220 stage, so with the ring at 104 the dot core may reach at most 6.
    EXPECT_LE(full.ringRadii.front() + full.dotCore, 110); // fits the stage
    StageLook previous = full;
    for (int step = 1; step <= 10; ++step) {
        SCOPED_TRACE(step);
        const StageLook look = paintStageAt(step / 10.0);
        ASSERT_EQ(look.ringRadii.size(), 3u);
        for (std::size_t ring = 0; ring < 3; ++ring)
            EXPECT_LT(look.ringRadii[ring], previous.ringRadii[ring]);
        // The rings never cross while they shrink.
        EXPECT_GT(look.ringRadii[0], look.ringRadii[1]);
        EXPECT_GT(look.ringRadii[1], look.ringRadii[2]);
        // Equality is allowed for alpha because it is a whole number and neighbouring steps may
        // round to the same value; radii and dots must shrink strictly.
        EXPECT_LE(look.maxAlpha, previous.maxAlpha);
        EXPECT_LT(look.dotCore, previous.dotCore);
        // Comparing with the step before, rather than with the full stage, proves a steady
        // decline. After the loop this holds the look at collapse 1.
        previous = look;
    }
    EXPECT_EQ(previous.maxAlpha, 0);
    EXPECT_EQ(previous.dotCore, 0);
    EXPECT_GT(previous.ringRadii.back(), 0);
}

TEST(OrbitStage, NegativeCollapseEnlargesWhileTheFadeStaysFull) {
    const StageLook full = paintStageAt(0);
    // Values below zero keep enlarging the rings past their full size, but opacity and dot size
    // must stop at their full values.
    const StageLook over = paintStageAt(-0.2);
    ASSERT_EQ(over.ringRadii.size(), 3u);
    for (std::size_t ring = 0; ring < 3; ++ring)
        EXPECT_GT(over.ringRadii[ring], full.ringRadii[ring]);
    EXPECT_EQ(over.maxAlpha, full.maxAlpha);
    EXPECT_EQ(over.dotCore, full.dotCore);
}

TEST(OrbitStage, SpinOffsetTurnsEachRingByItsRate) {
    RecordingCanvas canvas;
    paintOrbitStage(canvas, QSizeF(220, 220), OrbitStagePainter::forCollapse(0.5, 0, Qt::cyan, Qt::magenta));
    const auto arcs = canvas.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 12u);
    // atan2 yields angles between -π and π, so whole turns have to be taken out before comparing.
    // 1.4π, for example, reads back as -0.6π; the difference of -2π becomes 0.
    auto turn = [](double radians) { return std::remainder(radians, 2 * kPi); };
    EXPECT_NEAR(turn(rotationOf(arcs[0]) - kPi), 0, 1e-9);       // ring 1: half a turn
    EXPECT_NEAR(turn(rotationOf(arcs[3]) + kPi), 0, 1e-9);       // ring 2: back half a turn
    EXPECT_NEAR(turn(rotationOf(arcs[7]) - 1.4 * kPi), 0, 1e-9); // ring 3: 0.7 of a turn
    EXPECT_DOUBLE_EQ(arcs[0].startAngle, 0.3);
    EXPECT_NEAR(alphaOf(arcs[2]), 0.30, kAlphaStep);
}

TEST(OrbitTrash, ProgressIsClampedAndZeroIsInvisible) {
    RecordingCanvas none;
    paintOrbitTrash(none, QSizeF(30, 30), {0.0});
    // Shapes may still be recorded at zero progress; what matters is that none has any opacity.
    for (const auto &op : none.draws())
        EXPECT_EQ(op.paint.color.alpha(), 0);
    RecordingCanvas over, full;
    paintOrbitTrash(over, QSizeF(30, 30), {1.7});
    paintOrbitTrash(full, QSizeF(30, 30), {1.0});
    const auto arc = over.draws(Kind::arc).front();
    // Progress 1.7 gives the sweep of progress 1. Starting at the top, -0.5π, the arc ends at
    // 0.75π.
    EXPECT_NEAR(arc.sweepAngle, 1.25 * kPi, 1e-12);
    EXPECT_NEAR(arc.startAngle, -kPi / 2, 1e-12);
    EXPECT_EQ(arc.radius, 14);
    ASSERT_EQ(over.draws().size(), full.draws().size());
    EXPECT_EQ(over.draws(Kind::circle)[1].p1, full.draws(Kind::circle)[1].p1);
}

TEST(OrbitSpinner, RingsDotsAndCentre) {
    RecordingCanvas canvas;
    paintOrbitSpinner(canvas, QSizeF(72, 72), {0.25, 0.5, Qt::yellow});
    const auto arcs = canvas.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 9u);
    // The 72 square gives a half size of 36, from which the ring and halo radii are taken as
    // fractions.
    EXPECT_NEAR(arcs[0].radius, 0.92 * 36, 1e-12);
    EXPECT_NEAR(alphaOf(arcs[2]), 0.16 + 0.2 + 0.02, kAlphaStep);
    EXPECT_NEAR(std::remainder(rotationOf(arcs[3]) + kPi, 2 * kPi), 0, 1e-9); // −2g with g = π/2
    const auto circles = canvas.draws(Kind::circle);
    EXPECT_NEAR(circles.front().radius, 0.66 * 36, 1e-12); // halo (0.6 + 0.12·0.5)·R
    // Counted from the end because the centre is drawn last, so the number of circles before it
    // does not matter.
    EXPECT_EQ(circles.back().radius, 1.8);                 // the centre core
    EXPECT_EQ(circles[circles.size() - 2].radius, 3.6);    // its glow
}

TEST(AmbientPulse, DotsAThirdOfAPeriodApart) {
    // At time 0 the second dot is already 2π/3 ahead: sin is about 0.866, which gives roughly
    // 0.493. The first dot sits at sin 0, the middle of the swing, with 0.12 + 0.2 = 0.32.
    EXPECT_NEAR(ambientPulseOpacity(0, 1), 0.12 + 0.4 * (std::sin(2 * kPi / 3) + 1) / 2, 1e-12);
    EXPECT_NEAR(ambientPulseOpacity(0, 0), 0.32, 1e-12);
}
