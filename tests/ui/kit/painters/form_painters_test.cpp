/*
 * Paints form decorations onto a recording canvas and checks the recorded operations, so geometry,
 * strokes and colours are compared as numbers without rendering pixels. The dash helper is also
 * tested directly on a plain line, where each dash position can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "ui/kit/painters/form_painters.h"
#include "ui/runtime/recording_canvas.h"

using namespace cv::ui;
using Kind = CanvasOp::Kind;

TEST(FormPainters, BackArcsOpenToTheRightWithTheirDot) {
    RecordingCanvas canvas;
    paintBackArc(canvas, QSizeF(40, 40), {});
    const auto arcs = canvas.draws(Kind::arc);
    ASSERT_EQ(arcs.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        // Radii are 8.8 and 12.8 here. Each centre moves right by 0.14 of its own radius, to x =
        // 21.232 and 21.792.
        const double radius = (0.22 + 0.1 * k) * 40;
        EXPECT_NEAR(arcs[k].rect.width() / 2, radius, 1e-9);
        EXPECT_NEAR(arcs[k].rect.center().x(), 20 + 0.14 * radius, 1e-9);
        // From 0.56π over 0.88π the arc ends at 1.44π. Its middle is π, the left side, which
        // leaves the gap facing right.
        EXPECT_NEAR(arcs[k].startAngle, 0.56 * kPi, 1e-12);
        EXPECT_NEAR(arcs[k].sweepAngle, 0.88 * kPi, 1e-12);
        EXPECT_EQ(arcs[k].paint.cap, Qt::RoundCap);
    }
    EXPECT_DOUBLE_EQ(arcs[0].paint.strokeWidth, 1.4);
    EXPECT_EQ(arcs[0].paint.color, whiteAt(0.55));
    EXPECT_DOUBLE_EQ(arcs[1].paint.strokeWidth, 0.9);
    const auto dots = canvas.draws(Kind::circle);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].p1, QPointF(20 + 0.28 * 40, 20));
    EXPECT_DOUBLE_EQ(dots[0].radius, 1.4);
}

// Dashes of 5 and gaps of 4 measured along the outline from its start.
TEST(FormPainters, DashesFollowTheOutlineFromItsStart) {
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(50, 0);
    const QPainterPath dashes = dashedPath(line, 5, 4);
    // Dashes start at 0, 9, 18, 27, 36, 45 (the last cut short at 50).
    QList<QPointF> starts;
    // Each dash is a subpath of its own, so the move-to elements mark the dash starts.
    for (int i = 0; i < dashes.elementCount(); ++i)
        if (dashes.elementAt(i).isMoveTo()) starts << QPointF(dashes.elementAt(i));
    ASSERT_EQ(starts.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(starts[i].x(), 9.0 * i, 1e-6);
    // Six dashes of 5 add up to 30; the jumps between subpaths have no length.
    EXPECT_NEAR(dashes.length(), 5 * 5 + 5, 1e-6);

    RecordingCanvas canvas;
    paintIdentityDashedRect(canvas, QSizeF(100, 124), {whiteAt(0.12)});
    const auto paths = canvas.draws(Kind::path);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_DOUBLE_EQ(paths[0].paint.strokeWidth, 1.2);
    EXPECT_EQ(paths[0].paint.color, whiteAt(0.12));
    const QRectF bounds = paths[0].path.boundingRect();
    EXPECT_GE(bounds.left(), 0.5 - 1e-6);
    EXPECT_LE(bounds.right(), 99.5 + 1e-6);
}
