/*
 * Draws the same aurora scene twice and compares the results pixel by pixel: once through the
 * canvas painters on a QPainter, once written into an image by rasterAuroraScene. Both helpers
 * take the same size, pixel ratio, aurora and dim and return RGB32 images, so one channel
 * comparison can judge any pair. A table of sizes, ratios and palettes drives that comparison. A
 * second test looks at the right edge of each drawing on its own.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "ui/kit/painters/background_raster.h"
#include "ui/runtime/painter_canvas.h"

using namespace cv::ui;

namespace {

// The time-of-day background as the canvas painters draw it on a QPainter.
QImage painted(QSize size, double dpr, const AuroraPainter &aurora, double dim) {
    // The buffer is in device pixels while size stays logical: 500x333 at 1.25 becomes 625x416,
    // since QSize rounds 416.25.
    QImage image(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::black);
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    const TimePalette &p = aurora.palette;
    // Back to front: the opaque-looking base comes first, the aurora over it, and the scrim last
    // so that it tints both.
    canvas.drawRect(QRectF(QPointF(0, 0), QSizeF(size)), Paint::fill(p.background));
    paintAurora(canvas, QSizeF(size), aurora);
    // dim scales only the three scrim strengths; at 0.0 all of them are zero, while the aurora
    // keeps its full look.
    paintScrim(canvas, QSizeF(size), p.background, p.scrimTop * dim, p.scrimMiddle * dim, p.scrimBottom * dim);
    return image;
}

QImage rasterised(QSize size, double dpr, const AuroraPainter &aurora, double dim) {
    QImage image(size * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::red); // every pixel must be written
    rasterAuroraScene(image, image.rect(), QSizeF(size), aurora, dim);
    return image;
}

// Largest difference of any channel of any pixel.
int maxDifference(const QImage &a, const QImage &b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        // RGB32 keeps one 32-bit QRgb per pixel, which makes this cast valid. The loops run over
        // the bounds of a, so b must be at least as large.
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x]))});
        }
    }
    return worst;
}

} // namespace

TEST(AuroraRaster, MatchesTheCanvasPainters) {
    // Needs a name of its own because the table below stores palette pointers; the blend has to
    // outlive the loop.
    const TimePalette blend = TimePalette::lerp(TimePalette::night(), TimePalette::day(), 0.5);
    const struct {
        QSize size;
        double dpr;
        double value;
        const TimePalette *palette;
        double dim;
    } cases[] = {
        {{1280, 720}, 1.0, 0.0, &TimePalette::night(), 1.0},
        {{1280, 720}, 1.0, 97.0 / 288, &TimePalette::day(), 1.0},
        {{1280, 720}, 1.0, 287.0 / 288, &blend, 0.4},
        {{298, 200}, 1.0, 0.5, &TimePalette::night(), 1.0}, // last wave point at 294, then the corner
        {{300, 150}, 1.0, 0.25, &TimePalette::day(), 0.0},  // waves reach above the top edge
        {{640, 400}, 2.0, 11.0 / 288, &TimePalette::night(), 1.0},
        {{500, 333}, 1.25, 0.8, &TimePalette::day(), 1.0}, // wave points inside device pixels
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 @%3 v=%4")
                         .arg(c.size.width())
                         .arg(c.size.height())
                         .arg(c.dpr)
                         .arg(c.value)
                         .toStdString());
        const AuroraPainter aurora{c.value, *c.palette};
        const QImage reference = painted(c.size, c.dpr, aurora, c.dim);
        const QImage fast = rasterised(c.size, c.dpr, aurora, c.dim);
        // Fatal on purpose: maxDifference would read past the end of a smaller second image.
        ASSERT_EQ(reference.size(), fast.size());
        // Up to 3 steps of 255 per channel are accepted, so the two ways of drawing may round
        // differently but not visibly diverge.
        EXPECT_LE(maxDifference(reference, fast), 3);
    }
}

// Both drawings reach the right edge: the last column looks like the one
// before it, except where a wave edge crosses it.
TEST(AuroraRaster, TheLastColumnIsPaintedLikeItsNeighbour) {
    const struct {
        QSize size;
        double dpr;
    } cases[] = {{{1280, 720}, 1.0}, {{298, 200}, 1.0}, {{500, 333}, 1.25}, {{641, 400}, 2.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 @%3").arg(c.size.width()).arg(c.size.height()).arg(c.dpr).toStdString());
        const AuroraPainter aurora{0.0, TimePalette::night()};
        for (const QImage &image : {painted(c.size, c.dpr, aurora, 1.0), rasterised(c.size, c.dpr, aurora, 1.0)}) {
            // Device columns, not logical ones: 641 at 2.0 is 1282 pixels wide, so columns 1281
            // and 1280 are compared.
            const int last = image.width() - 1;
            int differing = 0;
            for (int y = 0; y < image.height(); ++y) {
                const QRgb a = image.pixel(last, y), b = image.pixel(last - 1, y);
                const int difference = std::max(
                    {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                if (difference > 4) ++differing;
            }
            // Three bands, each crossing the column in a couple of rows.
            EXPECT_LE(differing, 9);
        }
    }
}
