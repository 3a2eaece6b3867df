/*
 * Checks what the mascot painter draws, mostly by reading the list of drawing operations instead
 * of pixels. The helpers build a frame, wrap it in a painter and send it to a RecordingCanvas,
 * whose operations are then filtered by kind, colour, shader and radius to find eyes, comets,
 * sparkles or ripples. Where the picture itself matters, as for eye variants and gradient
 * direction, the drawing goes into a QImage and pixels are compared. Times are passed in
 * explicitly, so each picture can be repeated.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>

#include "ui/runtime/painter_canvas.h"
#include "ui/runtime/recording_canvas.h"
#include "ui/tour/mascot/mascot_morph.h"
#include "ui/tour/mascot/mascot_painter.h"

using namespace cv::ui;

namespace {

const QColor kViolet(0x8B, 0x5C, 0xF6);
constexpr double kSide = 200;
constexpr double kR = kSide / 2;

// A settled frame: no previous state and a full blend, so nothing is cross-fading. Tests of a
// change build their frame from a MascotMorph instead.
MascotFrame frameOf(MascotState state, double time, double timeInState, int variant = 0) {
    return MascotFrame{.color = kViolet,
                       .state = state,
                       .previous = std::nullopt,
                       .blend = 1,
                       .variant = variant,
                       .time = time,
                       .mood = moodFor(state, MascotMotion::calm, time, timeInState),
                       .transition = MascotTransition::morph,
                       .rawBlend = 1};
}

ZemiMascotPainter painterOf(MascotFrame frame, double tickle = 0, std::optional<QPointF> gaze = std::nullopt,
                            ZemiFlavor flavor = ZemiFlavor::signature) {
    return ZemiMascotPainter{
        .frame = std::move(frame), .flavor = flavor, .eye = ZemiEye::twin, .gaze = gaze, .tickle = tickle};
}

RecordingCanvas record(const ZemiMascotPainter &painter) {
    RecordingCanvas canvas;
    paintMascot(canvas, QSizeF(kSide, kSide), painter);
    return canvas;
}

QImage render(const ZemiMascotPainter &painter) {
    QImage image(static_cast<int>(kSide), static_cast<int>(kSide), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter qp(&image);
    QPainterCanvas canvas(qp);
    paintMascot(canvas, QSizeF(kSide, kSide), painter);
    qp.end();
    return image;
}

// White stroked arcs: the closed-eye styles.
int whiteArcs(const RecordingCanvas &canvas) {
    // Arcs with a shader are skipped, which keeps the comet tails out of the count.
    int count = 0;
    for (const auto &op : canvas.draws(CanvasOp::Kind::arc))
        if (op.paint.style == Paint::Style::stroke && !op.paint.shader && op.paint.color.red() == 255 &&
            op.paint.color.green() == 255 && op.paint.color.blue() == 255)
            ++count;
    return count;
}

// The comet tails: arcs stroked with a sweep gradient.
std::vector<CanvasOp> cometTails(const RecordingCanvas &canvas) {
    // Keeps the drawing order, which the celebration test relies on when it picks tails by index.
    std::vector<CanvasOp> tails;
    for (const auto &op : canvas.draws(CanvasOp::Kind::arc))
        if (op.paint.shader && op.paint.shader->kind == Shader::Kind::sweep) tails.push_back(op);
    return tails;
}

// The soft white glows behind each drawn pair of eyes (two while eyes cross-fade).
std::vector<CanvasOp> eyeGlows(const RecordingCanvas &canvas, double unit) {
    std::vector<CanvasOp> glows;
    for (const auto &op : canvas.draws(CanvasOp::Kind::circle)) {
        // The shader is tested first because the lines below read its stops. `unit` must match the
        // frame's scale, as the radius window is measured in it: for idle at time 0 it is 0.34 *
        // 36 * 1.025 = 12.55, so glows between 37.6 and 71.5 pixels count.
        if (!op.paint.shader || op.paint.shader->kind != Shader::Kind::radial) continue;
        const QColor inner = op.paint.shader->stops.front().color;
        if (inner.red() == 255 && inner.green() == 255 && inner.blue() == 255 && op.radius > 3 * unit &&
            op.radius < 5.7 * unit)
            glows.push_back(op);
    }
    return glows;
}

bool hasOpacity(const RecordingCanvas &canvas, double value) {
    for (const auto &op : canvas.ops())
        if (op.kind == CanvasOp::Kind::opacity && std::abs(op.value - value) < 1e-9) return true;
    return false;
}

// The weakest channel decides, so a strong colour does not pass for white: opaque kViolet gives
// 0x5C, its green.
double whiteness(QRgb pixel) { return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}); }

} // namespace

TEST(MascotPainter, SparkleCountFollowsTheMoodAndTheTickle) {
    struct Case {
        std::string name;
        MascotFrame frame;
        double tickle;
        int sparkles;
    };
    const Case cases[] = {
        {"idle, untouched", frameOf(MascotState::idle, 2, 2), 0, 0},
        {"happy at the bottom of its hop", frameOf(MascotState::happy, 0, 0), 0, 7},
        {"idle just tapped", frameOf(MascotState::idle, 2, 2), 1, 14},
        {"celebration bursting", frameOf(MascotState::celebrating, 0, 0), 0, 24},
        {"celebration and a tap stay at the most", frameOf(MascotState::celebrating, 0, 0), 1, 24},
    };
    for (const auto &c : cases) {
        // The tickle is scaled by 0.6 before it reaches the sparkles. The expected counts fit 24
        // times the mood's sparkle plus that share: 0.6 gives 14.4, so 14, and a celebration with
        // a tap would pass 24 but stays there.
        EXPECT_EQ(sparkleCount(c.frame, 0.6 * c.tickle), c.sparkles) << c.name;
        RecordingCanvas canvas;
        drawSparkles(canvas, QPointF(100, 100), c.frame, kR, 0.6 * c.tickle);
        // Each sparkle is drawn as two circles.
        EXPECT_EQ(static_cast<int>(canvas.draws(CanvasOp::Kind::circle).size()), 2 * c.sparkles) << c.name;
    }
}

TEST(MascotPainter, SparklesAreTheSameOnEveryPaint) {
    const MascotFrame frame = frameOf(MascotState::celebrating, 3.3, 0.2);
    RecordingCanvas first, second;
    drawSparkles(first, QPointF(100, 100), frame, kR, 0);
    drawSparkles(second, QPointF(100, 100), frame, kR, 0);
    // An ASSERT, because the loop indexes both lists by the length of the first.
    ASSERT_EQ(first.ops().size(), second.ops().size());
    for (std::size_t i = 0; i < first.ops().size(); ++i) {
        EXPECT_EQ(first.ops()[i].p1, second.ops()[i].p1);
        EXPECT_EQ(first.ops()[i].radius, second.ops()[i].radius);
    }
    // Spread round the body, not heaped in one place.
    QRectF spread;
    for (const auto &op : first.draws(CanvasOp::Kind::circle))
        spread = spread.united(QRectF(op.p1, QSizeF(1, 1)));
    EXPECT_GT(spread.width(), kR);
    EXPECT_GT(spread.height(), kR);
}

TEST(MascotPainter, TapShowsHappyArcsWithoutCrossFade) {
    const MascotFrame frame = frameOf(MascotState::idle, 2, 2);
    // 0.8 and 0.2 lie on either side of the 0.25 at which the eyes switch.
    const auto tapped = record(painterOf(frame, 0.8));
    EXPECT_EQ(whiteArcs(tapped), 2);
    EXPECT_EQ(eyeGlows(tapped, 0.34 * 0.36 * kR * frame.mood.scale).size(), 1u) << "one pair of eyes, no cross-fade";
    const auto fading = record(painterOf(frameOf(MascotState::idle, 2, 2), 0.2));
    EXPECT_EQ(whiteArcs(fading), 0) << "the twin eyes are back once the tickle falls under 0.25";
}

TEST(MascotPainter, VariantsChangeOnlyTheEyesOfThreeMoods) {
    struct Case {
        MascotState state;
        bool variantsDiffer;
    };
    const Case cases[] = {{MascotState::idle, false}, {MascotState::talking, false}, {MascotState::celebrating, false},
                          {MascotState::happy, true}, {MascotState::sad, true},      {MascotState::thinking, true}};
    for (const auto &c : cases) {
        // Both pictures use the same time, so the animation adds no difference and a single
        // changed pixel must come from the variant.
        const QImage base = render(painterOf(frameOf(c.state, 1.3, 1.3, 0)));
        for (int variant : {1, 2}) {
            const QImage other = render(painterOf(frameOf(c.state, 1.3, 1.3, variant)));
            EXPECT_EQ(other != base, c.variantsDiffer) << static_cast<int>(c.state) << " variant " << variant;
        }
    }
}

TEST(MascotPainter, ExplicitGazeMovesBodyAndEyes) {
    // Idle at 0: no offsets, scale 1.025.
    const auto canvas = record(painterOf(frameOf(MascotState::idle, 0, 0), 0, QPointF(0, 0.85)));
    // The body radius in pixels, 36.9, and from it the eye unit, 12.55.
    const double r = 0.36 * kR * 1.025;
    const double u = 0.34 * r;
    // A gaze of 0.85 downwards shifts the body by 0.85 * 0.07 = 0.0595 of kR, that is to (100,
    // 105.95).
    const QPointF body(kSide / 2, kSide / 2 + 0.0595 * kR);
    bool haloFound = false;
    for (const auto &op : canvas.draws(CanvasOp::Kind::circle)) {
        // The halo is recognised by its radius, the full half side.
        if (op.paint.shader && std::abs(op.radius - kR) < 1e-9) {
            haloFound = true;
            EXPECT_NEAR(op.p1.x(), body.x(), 1e-9);
            EXPECT_NEAR(op.p1.y(), body.y(), 1e-9);
        }
    }
    // Without the flag the checks in the loop would pass unseen if no halo were drawn.
    EXPECT_TRUE(haloFound);
    const auto glows = eyeGlows(canvas, u);
    ASSERT_EQ(glows.size(), 1u);
    EXPECT_NEAR(glows[0].p1.x(), body.x(), 1e-9);
    // Measured from the already shifted body: 10.2 pixels below it, or 116.15 on the canvas.
    EXPECT_NEAR(glows[0].p1.y() - body.y(), 0.102 * kR, 1e-9) << "the eyes sit lower";
}

TEST(MascotPainter, CelebrationMorphFadesInTwoMoreCometsAndTheRipples) {
    MascotMorph morph;
    morph.change(MascotState::celebrating, 1.0);
    struct Case {
        double clock;
        int comets;
        int ripples;
    };
    // At the instant of the change the blend is still at its start, so only the one comet shows
    // and no ripples; from half way on all three of each are there.
    const Case cases[] = {{1.0, 1, 0}, {1.0 + MascotMorph::kSeconds / 2, 3, 3}, {3.0, 3, 3}};
    for (const auto &c : cases) {
        const MascotFrame frame = buildMascotFrame(morph, MascotMotion::calm, kViolet, 0, c.clock);
        // `frame` is copied into the painter, so its mood and blend can still be read below.
        const auto canvas = record(painterOf(frame));
        const auto tails = cometTails(canvas);
        ASSERT_EQ(static_cast<int>(tails.size()), c.comets) << c.clock;
        if (c.comets == 3) {
            const double k = frame.blend;
            // Stop 0.7 holds 0.55 * glow * intensity: the new comets at the blend.
            EXPECT_NEAR(tails[0].paint.shader->stops[1].color.alphaF(), 0.55 * frame.mood.glow, 0.01);
            EXPECT_NEAR(tails[1].paint.shader->stops[1].color.alphaF(), 0.55 * frame.mood.glow * k, 0.01);
            EXPECT_NEAR(tails[2].paint.shader->stops[1].color.alphaF(), 0.55 * frame.mood.glow * k, 0.01);
        }
        int ripples = 0;
        // The ripples are told from other stroked circles by their width of 1.6.
        for (const auto &op : canvas.draws(CanvasOp::Kind::circle))
            if (op.paint.style == Paint::Style::stroke && op.paint.strokeWidth == 1.6) ++ripples;
        EXPECT_EQ(ripples, c.ripples) << c.clock;
    }
}

TEST(MascotPainter, MorphSquashesAndCrossFadesTheEyes) {
    MascotMorph morph;
    morph.change(MascotState::sad, 0.0);
    const MascotFrame frame = buildMascotFrame(morph, MascotMotion::calm, kViolet, 0, MascotMorph::kSeconds / 2);
    // The frame still carries the state it is leaving, without which there would be no second pair
    // of eyes to fade.
    ASSERT_TRUE(frame.previous.has_value());
    const auto canvas = record(painterOf(frame));
    // Looks for a scale of 0.955 across and 1.045 upwards: narrower and taller by the same share.
    bool squashed = false;
    for (const auto &op : canvas.ops())
        if (op.kind == CanvasOp::Kind::scale && std::abs(op.p1.x() - (1 - 0.045)) < 1e-9 &&
            std::abs(op.p1.y() - (1 + 0.045)) < 1e-9)
            squashed = true;
    EXPECT_TRUE(squashed) << "half way the squash is at its deepest";
    const double unit = 0.34 * 0.36 * kR * frame.mood.scale;
    EXPECT_EQ(eyeGlows(canvas, unit).size(), 2u) << "the idle eyes fade out as the puppy eyes fade in";
    EXPECT_TRUE(hasOpacity(canvas, 1 - frame.blend));
    EXPECT_TRUE(hasOpacity(canvas, frame.blend));
    // Every save must have met its restore, or the opacity and squash would leak into later
    // drawing.
    EXPECT_EQ(canvas.depth(), 0);
}

TEST(MascotPainter, BodiesBreatheWithoutWobble) {
    for (auto flavor : {ZemiFlavor::signature, ZemiFlavor::gem}) {
        auto outlineAt = [flavor](double time) {
            MascotFrame frame = frameOf(MascotState::thinking, time, time);
            // Wobble, speed and scale are pinned, and the gaze is held at the centre, so that time
            // can change the outline only through breathing.
            frame.mood.wobble = 0;
            frame.mood.speed = 1;
            frame.mood.scale = 1;
            const auto canvas = record(painterOf(frame, 0, QPointF(0, 0), flavor));
            // The body outline is the first path drawn. Only its width is used later, so any drift
            // of the whole body does not matter.
            return canvas.draws(CanvasOp::Kind::path).front().path.boundingRect();
        };
        // 1.1 * time is 0 in the first outline and a quarter turn in the second, where the
        // breathing sine peaks.
        const QRectF a = outlineAt(0), b = outlineAt(kPi / 2 / 1.1);
        EXPECT_GT(std::abs(a.width() - b.width()), 0.5) << static_cast<int>(flavor);
        if (flavor == ZemiFlavor::gem) EXPECT_NEAR(b.width() / a.width(), 1.03, 0.005) << "the gem breathes by 3 %";
    }
}

// Sweep gradients run clockwise from their start angle: the rim's white
// gleam lies at 0.6 of the turn, the comet's tail brightens towards its head.
TEST(MascotPainter, SweepGradientsRunClockwise) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter qp(&image);
        QPainterCanvas canvas(qp);
        QPainterPath ring;
        ring.addEllipse(QPointF(100, 100), 80, 80);
        mascot_detail::drawRim(canvas, ring, QPointF(100, 100), kViolet, 0, 1);
    }
    // Takes a share of a full turn: 0.6 is 216 degrees and 0.4 is 144, mirror images of each
    // other, so a gradient running backwards would swap their brightness.
    auto rimAt = [&](double turn) {
        const QPointF p = pointOnCircle(QPointF(100, 100), 80, turn * 2 * kPi);
        return image.pixel(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y())));
    };
    EXPECT_GT(whiteness(rimAt(0.6)), whiteness(rimAt(0.4)) + 20) << "white below-left is the wrong way round";
    EXPECT_GT(qAlpha(rimAt(0.4)), 60);
    EXPECT_LT(qAlpha(rimAt(0.98)), 20);

    // The image is used again, so the rim must go before the comet is drawn.
    image.fill(Qt::transparent);
    const double r = 60, head = 1.0;
    {
        QPainter qp(&image);
        QPainterCanvas canvas(qp);
        // The comet's head stands at 1.1 times the time, so dividing by 1.1 puts it at exactly 1.0
        // radian.
        mascot_detail::drawComets(canvas, QPointF(100, 100), r, kViolet, head / 1.1, 1, 0);
    }
    auto tailAt = [&](double angle) {
        // The comet runs outside the body at 1.22 times its radius, here 73.2 pixels.
        const QPointF p = pointOnCircle(QPointF(100, 100), 1.22 * r, angle);
        return qAlpha(image.pixel(static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))));
    };
    EXPECT_LT(tailAt(head - 1.35), tailAt(head - 0.7)) << "the tail fades out away from the head";
    EXPECT_EQ(tailAt(head + 0.7), 0) << "nothing ahead of the head";
    // The rounded cap at the tail's end stays dark (the turn's white end lies just before it).
    const QPoint end = pointOnCircle(QPointF(100, 100), 1.22 * r, head - 1.5).toPoint();
    // Scans a block of 7 by 7 pixels, since the cap spreads round the end point and rounding may
    // shift it.
    double brightest = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            brightest = std::max(brightest, whiteness(image.pixel(end + QPoint(dx, dy))));
    EXPECT_LT(brightest, 30);
}
