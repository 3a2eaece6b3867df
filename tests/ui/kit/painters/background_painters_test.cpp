/*
 * Checks the background and control painters by their numbers instead of by rendered pixels. Most
 * tests hand a painter a fresh RecordingCanvas, a size and a parameter struct, then pull the
 * recorded operations back by kind and compare geometry, colours and shaders. The others call the
 * helpers directly, such as auroraBandPath, meshBlobs, flameLook and driftingRing. Recorded draws
 * are picked out by index, so the order in which a painter issues them is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui/kit/painters/background_painters.h"
#include "ui/kit/painters/control_painters.h"
#include "ui/runtime/recording_canvas.h"

using namespace cv::ui;
using Kind = CanvasOp::Kind;

TEST(Aurora, WavePointsEverySixPixelsAndAtTheRightEdge) {
    // Width 300 is a multiple of 6, so its 51 grid points already end on the edge. Width 298 stops
    // at 294 with 50 points and needs one extra at 298. Both paths total 54 elements.
    const struct {
        double width;
        double lastGridX;
    } cases[] = {{300, 300}, {298, 294}};
    for (const auto &c : cases) {
        const QPainterPath path = auroraBandPath(QSizeF(c.width, 200), 75, 1, 0, 0.28);
        const int n = path.elementCount();
        // start, wave points, the wave at W when off the grid, the corner (W, 0), and the closing point
        const int gridPoints = static_cast<int>(c.lastGridX / 6) + 1;
        const bool offGrid = c.lastGridX < c.width;
        EXPECT_EQ(n, 1 + gridPoints + (offGrid ? 1 : 0) + 2) << c.width;
        EXPECT_EQ(path.elementAt(gridPoints).x, c.lastGridX);
        // The wave reaches the right edge, so the last column is covered like its neighbours.
        EXPECT_EQ(path.elementAt(n - 3).x, c.width);
        // At phase 0 the wave completes one full sine cycle across the width, so it ends at its
        // starting height, 200 * 0.28 = 56.
        EXPECT_NEAR(path.elementAt(n - 3).y, 200 * 0.28 + 75 * std::sin(2 * M_PI), 1e-6);
        EXPECT_EQ(path.elementAt(n - 2).x, c.width);
        EXPECT_EQ(path.elementAt(n - 2).y, 0);
        EXPECT_NEAR(path.elementAt(1).y, 200 * 0.28, 1e-9);
    }
}

TEST(Aurora, ThreeBandsWithFadingGradients) {
    RecordingCanvas canvas;
    paintAurora(canvas, QSizeF(400, 300), {0, TimePalette::day()});
    const auto bands = canvas.draws(Kind::path);
    // ASSERT stops the test here on a wrong count, so the indexing below can't run past the end.
    ASSERT_EQ(bands.size(), 3u);
    const auto &g = *bands[1].paint.shader;
    EXPECT_EQ(g.stops[0].color, withOpacity(TimePalette::day().aurora2, 0.26));
    EXPECT_EQ(g.stops[1].color.alpha(), 0);
    // The gradient of the middle band ends at 300 * 0.59 = 177.
    EXPECT_NEAR(g.to.y(), 300 * (0.44 + 0.15), 1e-9);
}

TEST(Mesh, VariantRecipes) {
    const QColor a(0x20, 0x80, 0xF0);
    const auto eclipse = meshBlobs(a, 2);
    EXPECT_EQ(eclipse[0], (MeshBlob{a, 0.22}));
    EXPECT_EQ(eclipse[2].opacity, 0.32);
    EXPECT_EQ(eclipse[2].color, lerpColor(a, argb(0xFF000028), 0.65));
    // Variant 7 has no recipe of its own and gives the same blobs as variant 1.
    EXPECT_EQ(meshBlobs(a, 7), meshBlobs(a, 1));
    const auto prism = meshBlobs(a, 3);
    EXPECT_NEAR(prism[1].color.hslHueF() * 360, std::fmod(a.hslHueF() * 360 + 120, 360), 1.0);
}

TEST(Mesh, ShiftHueWrapsAndKeepsAlpha) {
    const QColor red = QColor::fromHslF(10 / 360.0, 0.8, 0.5, 0.5);
    const QColor turned = shiftHue(red, -25);
    // 10 - 25 = -15 degrees, which must come back as 345.
    EXPECT_NEAR(turned.hslHueF() * 360, 345, 1.0);
    EXPECT_NEAR(turned.alphaF(), 0.5, 0.01);
}

TEST(Mesh, BlobsFollowTheStepValue) {
    RecordingCanvas canvas;
    paintMesh(canvas, QSizeF(200, 100), {0.0, Qt::red, 2});
    const auto rects = canvas.draws(Kind::rect);
    ASSERT_EQ(rects.size(), 3u);
    // Blob 1 at θ = 0: (−0.6, −0.7 + 0.12) as a box position; radius 0.9 of the shorter side.
    EXPECT_NEAR(rects[0].paint.shader->center.x(), 0.2 * 200, 1e-9);
    EXPECT_NEAR(rects[0].paint.shader->center.y(), (1 - 0.58) / 2 * 100, 1e-9);
    EXPECT_NEAR(rects[0].paint.shader->radius, 90, 1e-9);
}

TEST(Scrim, DimZeroIsTransparent) {
    RecordingCanvas canvas;
    paintScrim(canvas, QSizeF(10, 10), Qt::black, 0, 0, 0);
    const auto draws = canvas.draws(); // a copy: the loop below must not outlive it
    for (const auto &stop : draws.front().paint.shader->stops)
        EXPECT_EQ(stop.color.alpha(), 0);
}

TEST(FlameButton, WhiteBelowTheThresholdAndDotsClimb) {
    const struct {
        double level;
        bool colour;
        bool white;
    } cases[] = {{0, false, true}, {0.04, true, true}, {0.05, true, false}, {0.5, false, true}};
    // White applies below level 0.05 even when a colour is given, and at any tested level without
    // one. Red and white share a red channel of 255, so green tells them apart.
    for (const auto &c : cases) {
        RecordingCanvas canvas;
        SignalArcPainter p{c.level, c.colour ? std::optional<QColor>(QColor(Qt::red)) : std::nullopt, false, 0};
        paintSignalArc(canvas, QSizeF(32, 32), p);
        const auto arc = canvas.draws(Kind::arc).front();
        EXPECT_EQ(arc.paint.color.red(), 255);
        EXPECT_EQ(arc.paint.color.green() == 255, c.white) << c.level;
    }
    RecordingCanvas rest;
    paintSignalArc(rest, QSizeF(32, 32), {0, std::nullopt, false, 0});
    const auto arcs = rest.draws(Kind::arc);
    // Alpha is compared within one 8-bit step.
    EXPECT_NEAR(arcs[0].paint.color.alphaF(), 0.12, 1.0 / 255);
    const auto dots = rest.draws(Kind::circle);
    // Both dots rest at the bottom of the ring (r = 0.36·32 below the centre).
    EXPECT_NEAR(dots[1].p1.y(), 16 + 0.36 * 32, 1e-9);
    EXPECT_NEAR(dots[3].p1.y(), 16 + 0.36 * 32, 1e-9);
    RecordingCanvas top;
    paintSignalArc(top, QSizeF(32, 32), {1, QColor(Qt::red), true, 0});
    const auto topDots = top.draws(Kind::circle);
    EXPECT_NEAR(topDots[1].p1.y(), 16 - 0.36 * 32, 1e-9);
    EXPECT_EQ(topDots.size(), 6u); // two dots and the crown point
}

TEST(FlameButton, LookNumbers) {
    const auto none = flameLook(0, 0.5, false, false);
    EXPECT_EQ(none.haloOpacity, 0);
    EXPECT_EQ(none.shownLevel, 0);
    const auto liked = flameLook(0.5, 1, false, true);
    // The three contributions add up to 0.29.
    EXPECT_NEAR(liked.haloOpacity, 0.1 + 0.1 + 0.09, 1e-12);
    EXPECT_EQ(flameLook(1, 1, true, true).haloBlur, 23);
}

TEST(RouletteFab, FixedDiametersTurningOppositeWays) {
    RecordingCanvas canvas;
    paintFabOrbital(canvas, QSizeF(62, 62), {0.25, Qt::red});
    const auto arcs = canvas.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 7u);
    EXPECT_EQ(arcs[0].radius, 29);
    EXPECT_EQ(arcs[3].radius, 22);
    // For a pure rotation m11 is the cosine and m12 the sine, so atan2 recovers the signed angle.
    // A turn of 0.25 gives +90 degrees for the outer arcs and -90 for the inner ones.
    EXPECT_NEAR(std::atan2(arcs[0].transform.m12(), arcs[0].transform.m11()), kPi / 2, 1e-12);
    EXPECT_NEAR(std::atan2(arcs[3].transform.m12(), arcs[3].transform.m11()), -kPi / 2, 1e-12);
}

TEST(ZemiSpinner, TailSweepGradientTurnsWithTheHead) {
    RecordingCanvas canvas;
    paintZemiSpinner(canvas, QSizeF(64, 64), {Qt::red, 1.0, 0});
    const auto tail = canvas.draws(Kind::arc).front();
    EXPECT_NEAR(tail.sweepAngle, 1.6 * kPi, 1e-12);
    EXPECT_EQ(tail.paint.shader->kind, Shader::Kind::sweep);
    // The gradient starts at the same angle that was passed in as 1.0, which keeps the fade
    // aligned with the arc as it rotates.
    EXPECT_EQ(tail.paint.shader->startAngle, 1.0);
    EXPECT_EQ(tail.radius, 28);
}

TEST(DriftingRings, RingsAreAQuarterApartWrapAndFadeAsTheyGrow) {
    for (int i = 0; i < 4; ++i) {
        const DriftingRing ring = driftingRing(i, 0, 400);
        // At t = 0 the radii are 0, 150, 300 and 450 out of a full 600, while alpha drops linearly
        // from 0.025 to 0.00625.
        EXPECT_DOUBLE_EQ(ring.radius, 1.5 * 400 * 0.25 * i);
        EXPECT_DOUBLE_EQ(ring.alpha, 0.025 * (1 - 0.25 * i));
    }
    // The phase wraps: ring 3 at t = 0.5 starts over from a quarter.
    EXPECT_DOUBLE_EQ(driftingRing(3, 0.5, 400).radius, 1.5 * 400 * 0.25);
    // Four strokes, one per ring.
    RecordingCanvas canvas;
    paintDriftingRings(canvas, QSizeF(800, 400), DriftingRingsPainter{0, Qt::white});
    EXPECT_EQ(canvas.ops().size(), 4u);
}
