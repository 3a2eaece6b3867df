/*
 * Draws the same shapes once through QPainterCanvas and once through MascotCanvas, then holds the
 * two pictures against each other channel by channel. Each test hands renderBoth a drawing
 * function, a pixel ratio and a transform; the two images that come back go to compare, and its
 * result is checked against limits. The first test takes single shapes under several views, the
 * second a whole celebrating mascot at several moments. The runtime canvas is the reference, so no
 * stored pictures are needed.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "ui/runtime/painter_canvas.h"
#include "ui/tour/mascot/mascot_canvas.h"
#include "ui/tour/mascot/mascot_morph.h"
#include "ui/tour/mascot/mascot_painter.h"

using namespace cv::ui;

namespace {

const QColor kViolet(0x8B, 0x5C, 0xF6);

// How far two pictures lie apart: the largest channel difference, and how
// many pixels differ by more than `tolerance`.
struct Difference {
    int largest = 0;
    int over = 0;
};

// Walks the size of `a` only, so `b` must be at least as large, and both need 32-bit pixels for
// the QRgb casts to hold; renderBoth gives both. With a tolerance of 24, a pixel off by 24 raises
// `largest` alone, while one off by 25 also adds to `over`.
Difference compare(const QImage &a, const QImage &b, int tolerance) {
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int diff = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                       std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
            d.largest = std::max(d.largest, diff);
            if (diff > tolerance) ++d.over;
        }
    }
    return d;
}

int painted(const QImage &image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) ++count;
    return count;
}

using Draw = std::function<void(Canvas &)>;

// The same drawing on the runtime's canvas and on the mascot's, at `ratio`
// device pixels per logical one and under `transform`.
std::pair<QImage, QImage> renderBoth(const Draw &draw, int side, double ratio, const QTransform &transform) {
    auto render = [&](bool mascot) {
        QImage image(static_cast<int>(side * ratio), static_cast<int>(side * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that drawings keep logical coordinates: a side of 200
        // at ratio 2 fills 400 by 400 pixels.
        image.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, which would show up as differences.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setTransform(transform);
        if (mascot) {
            MascotCanvas canvas(painter);
            draw(canvas);
        } else {
            QPainterCanvas canvas(painter);
            draw(canvas);
        }
        // The canvas has left its scope by now, and the painter must let go of the image before it
        // is returned.
        painter.end();
        return image;
    };
    // The reference comes first; callers unpack the pair in this order.
    return {render(false), render(true)};
}

// The gradient is centred on (100, 100), so it only follows arcs drawn round that point.
Paint sweepStroke(double width, Qt::PenCapStyle cap, double start) {
    Paint paint = Paint::stroke(kViolet, width, cap);
    paint.shader =
        Shader::sweepGradient(QPointF(100, 100), start,
                              {{0, withOpacity(kViolet, 0)}, {0.7, withOpacity(kViolet, 0.55)}, {1, whiteAt(0.95)}});
    return paint;
}

QPainterPath blob() {
    QPainterPath path;
    path.moveTo(150, 100);
    path.quadTo(150, 140, 100, 148);
    path.quadTo(52, 150, 50, 100);
    path.quadTo(55, 48, 100, 52);
    path.quadTo(146, 60, 150, 100);
    path.closeSubpath();
    return path;
}

} // namespace

// Every shape the mascot canvas rasterises itself must look as Qt draws it:
// the edges' coverage, the gradients' colours and their direction.
TEST(MascotCanvas, ShapesMatchTheRuntimeCanvas) {
    struct Case {
        std::string name;
        Draw draw;
    };
    const QColor ringColour = withOpacity(kViolet, 0.4);
    Paint body = Paint::fill(kViolet);
    body.shader = Shader::radialGradient(QPointF(90, 85), 118,
                                         {{0, whiteAt(0.9)},
                                          {0.2, lerpColor(kViolet, Qt::white, 0.32)},
                                          {0.6, kViolet},
                                          {1, lerpColor(kViolet, Qt::black, 0.52)}});
    const Case cases[] = {
        {"thin ring", [&](Canvas &c) { c.drawCircle(QPointF(100.3, 99.6), 71.2, Paint::stroke(ringColour, 1.6)); }},
        {"solid dot", [&](Canvas &c) { c.drawCircle(QPointF(60.4, 40.7), 3.3, Paint::fill(Qt::white)); }},
        {"half-faded disc",
         [&](Canvas &c) {
             c.save();
             c.multiplyOpacity(0.5);
             c.drawCircle(QPointF(100.2, 100.9), 40, Paint::fill(kViolet));
             c.restore();
         }},
        {"comet tail, round caps",
         [&](Canvas &c) { c.drawCircleArc(QPointF(100, 100), 60, 0.4, 1.5, sweepStroke(2.4, Qt::RoundCap, 0.3)); }},
        {"arc, flat caps, backwards",
         [&](Canvas &c) {
             c.drawCircleArc(QPointF(100, 100), 30, 2.0, -1.2, Paint::stroke(Qt::white, 2, Qt::FlatCap));
         }},
        {"rim", [&](Canvas &c) { mascot_detail::drawRim(c, blob(), QPointF(100, 100), kViolet, 2.0, 0.9); }},
        {"body", [&](Canvas &c) { c.drawPath(blob(), body); }},
        {"soft dot",
         [&](Canvas &c) {
             c.save();
             c.multiplyOpacity(0.6);
             drawSoftDot(c, QPointF(120.2, 80.7), 5, 3.5, withOpacity(kViolet, 1));
             c.restore();
         }},
    };
    struct View {
        std::string name;
        double ratio;
        QTransform transform;
    };
    QTransform held;
    // QTransform applies the last call to a point first: move the pivot to the origin, scale,
    // turn, move back. The pivot (100, 200), the bottom middle of the 200 wide picture, therefore
    // stays put, and the unequal scales turn circles into ellipses.
    held.translate(100, 200);
    held.rotate(7);
    held.scale(1.08, 0.94);
    held.translate(-100, -200);
    // A held mascot's jiggle: its soft glows are drawn round from pictures.
    QTransform jiggled;
    jiggled.translate(100, 200);
    jiggled.rotate(-9);
    jiggled.scale(1.04, 0.96);
    jiggled.translate(-100, -200);
    const View views[] = {{"plain", 1, {}}, {"high density", 2, {}}, {"held", 2, held}, {"jiggled", 2, jiggled}};
    for (const auto &view : views) {
        for (const auto &c : cases) {
            const auto [qt, mascot] = renderBoth(c.draw, 200, view.ratio, view.transform);
            // Two blank pictures would match perfectly, so the reference must show something
            // before the comparison counts.
            ASSERT_GT(painted(qt), 0) << c.name;
            const Difference d = compare(qt, mascot, 24);
            // Edges may differ by a tenth of a pixel (the curves are cut
            // finer than Qt cuts them); no shape may move or change colour.
            EXPECT_LE(d.largest, 64) << c.name << ", " << view.name;
            // Half a percent of the painted pixels may exceed the tolerance, but never fewer than
            // 6 are allowed: 5000 painted pixels give 25, while 800 would give 4 and are raised to
            // 6.
            EXPECT_LE(d.over, std::max(6, painted(qt) / 200)) << c.name << ", " << view.name;
        }
    }
}

// A whole busy frame, at rest and held (swollen, jiggling and tilted),
// against the runtime canvas.
TEST(MascotCanvas, ACelebratingFrameLooksTheSame) {
    QTransform held;
    held.translate(200, 300);
    held.rotate(6);
    held.scale(1.15, 1.09);
    held.translate(-200, -300);
    MascotMorph morph;
    morph.change(MascotState::celebrating, 0);
    for (double time : {2.0, 2.37, 3.9}) {
        const ZemiMascotPainter painter{.frame = buildMascotFrame(morph, MascotMotion::bouncy, kViolet, 0, time),
                                        .flavor = ZemiFlavor::signature,
                                        .eye = ZemiEye::twin,
                                        .gaze = std::nullopt,
                                        .tickle = 0.5};
        for (double ratio : {1.0, 2.0}) {
            for (const QTransform &transform : {QTransform(), held}) {
                const auto [qt, mascot] = renderBoth(
                    [&](Canvas &c) {
                        // Centres the 200 wide mascot in the 400 wide picture. The margin keeps
                        // the swollen, tilted one inside, and the pivot (200, 300) of `held` falls
                        // on the middle of its lower edge.
                        c.translate(100, 100);
                        paintMascot(c, QSizeF(200, 200), painter);
                    },
                    400, ratio, transform);
                const Difference d = compare(qt, mascot, 24);
                EXPECT_LE(d.largest, 64) << time << " at " << ratio << (transform.isIdentity() ? "" : ", held");
                // Unlike the limit for single shapes, this one is fixed and does not grow with the
                // pixel ratio.
                EXPECT_LE(d.over, 16) << time << " at " << ratio << (transform.isIdentity() ? "" : ", held");
            }
        }
    }
}
