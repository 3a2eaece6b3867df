/*
 * Checks enlargeSmoothly against a reference drawn by QPainter with the smooth hint, on noise in
 * opaque and premultiplied formats. Each case enlarges the same small picture twice, once over the
 * whole target and once over a part of it, and holds both against the one reference. A shared
 * helper reduces a comparison to its worst channel error, which may be at most 4 of 255.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include "ui/kit/smooth_enlarge.h"

using namespace cv::ui;

namespace {
int worstChannelDifference(const QImage &a, const QImage &b, const QRect &area) {
    int worst = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}
} // namespace

// The enlargement samples as QPainter's smooth transform does: the same
// picture (within Qt's own rounding of the weights, here on noise), edges and
// odd ratios included, and only the asked part written.
TEST(SmoothEnlargeTest, LooksAsQtsSmoothScalingAndWritesOnlyTheArea) {
    const struct {
        const char *name;
        QSize small, large;
        QImage::Format format;
    } cases[] = {
        {"a quarter, opaque", {32, 18}, {128, 72}, QImage::Format_RGB32},
        {"a quarter, translucent", {32, 18}, {128, 72}, QImage::Format_ARGB32_Premultiplied},
        {"an odd ratio", {25, 13}, {131, 67}, QImage::Format_ARGB32_Premultiplied},
        {"a single row", {9, 1}, {40, 6}, QImage::Format_RGB32},
    };
    // A fixed seed repeats the number sequence on each run, so a failing case can be repeated.
    QRandomGenerator random(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage small(c.small, c.format);
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                const int alpha = c.format == QImage::Format_RGB32 ? 255 : random.bounded(256);
                small.setPixelColor(x, y, QColor(random.bounded(256), random.bounded(256), random.bounded(256), alpha));
            }
        QImage byQt(c.large, c.format);
        byQt.fill(Qt::transparent);
        {
            // The inner scope ends the painter, so the drawing is finished before byQt's pixels
            // are read.
            QPainter painter(&byQt);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(byQt.rect()), small);
        }
        QImage enlarged(c.large, c.format);
        enlarged.fill(Qt::transparent);
        enlargeSmoothly(small, enlarged, enlarged.rect());
        EXPECT_LE(worstChannelDifference(enlarged, byQt, enlarged.rect()), 4);

        // The part starts off the origin, so it matches only if sampling is placed by the whole
        // target: for 128x72 it covers x 3 to 66 and y 1 to 36.
        const QRect part(3, 1, c.large.width() / 2, c.large.height() / 2);
        QImage partly(c.large, c.format);
        // Opaque, so the value is the same premultiplied or not and reads back unchanged in both
        // formats.
        const QRgb untouched = 0xFF123456;
        partly.fill(untouched);
        enlargeSmoothly(small, partly, part);
        EXPECT_LE(worstChannelDifference(partly, byQt, part), 4);
        EXPECT_EQ(partly.pixel(c.large.width() - 1, c.large.height() - 1), untouched)
            << "outside the area nothing is written";
    }
}
