/*
 * Checks that shadows served by BubbleShadowCache match, pixel for pixel, the same shadow drawn
 * directly at full size, and that the cache blurs seldom and keeps to its size limit. The direct
 * drawing serves as the reference, while blurCount tells whether a picture was made anew or taken
 * from what the cache holds.
 */
#include <gtest/gtest.h>

#include "ui/chatkit/widgets/bubble_shadow.h"

namespace cv::ui {
namespace {

constexpr double kReach = 14; // the bubble's room around its frame

// The picture is the box with the margin on both sides, so a box of 60 by 40 gives 88 by 68.
ShadowPicture bubbleShadow(QSizeF box, qreal dpr, double radius = 20) {
    return ShadowPicture{
        .pictureSize = box + QSizeF(2 * kReach, 2 * kReach),
        .box = QRectF(QPointF(kReach, kReach), box),
        .radius = radius,
        .shadow = BoxShadow{.color = QColor(139, 92, 246, 36), .blurRadius = 10, .spread = 0, .offset = QPointF(0, 2)},
        .dpr = dpr};
}

// Pixels differing between two pictures of one size (all of them when the sizes differ).
qsizetype differingPixels(const QImage &a, const QImage &b) {
    // The extra one keeps the result above zero even when `a` has no pixels, so different sizes
    // never pass as equal.
    if (a.size() != b.size()) return qsizetype(a.width()) * a.height() + 1;
    qsizetype count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST(BubbleShadow, StretchedFromTheCacheItIsThePictureBlurredAtFullSize) {
    struct Case {
        const char *name;
        QSizeF box;
        qreal dpr;
        double radius;
    };
    const Case cases[] = {
        {"small: kept whole", {60, 40}, 1, 20},     {"wide text bubble", {480, 44}, 1, 20},
        {"tall and narrow", {90, 400}, 1, 20},      {"wide and tall", {420, 260}, 1, 20},
        {"wide, high density", {300, 60}, 2, 20},   {"wide, fractional density", {300, 90}, 1.5, 20},
        {"fractional size", {321.5, 80.25}, 1, 20}, {"square corners", {300, 100}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new cache for each case, so a count of one means that the two requests together cost a
        // single blur.
        BubbleShadowCache cache;
        const ShadowPicture picture = bubbleShadow(c.box, c.dpr, c.radius);
        const QImage reference = drawShadowPicture(picture);
        const QImage cached = cache.picture(picture);
        EXPECT_EQ(cached.devicePixelRatio(), c.dpr);
        EXPECT_EQ(differingPixels(cached, reference), 0);
        EXPECT_EQ(differingPixels(cache.picture(picture), reference), 0) << "the second, from the cache";
        EXPECT_EQ(cache.blurCount(), 1);
    }
}

TEST(BubbleShadow, BubblesOfOneHeightShareOneBlur) {
    BubbleShadowCache cache;
    for (const double width : {200.0, 260.0, 333.0, 480.0})
        (void)cache.picture(bubbleShadow({width, 44}, 1));
    // The widths differ but the height does not, so the first blur is stretched for the others; a
    // new height needs a blur of its own.
    EXPECT_EQ(cache.blurCount(), 1);
    (void)cache.picture(bubbleShadow({200, 64}, 1));
    EXPECT_EQ(cache.blurCount(), 2);
}

TEST(BubbleShadow, TheCacheStaysWithinItsCap) {
    constexpr qsizetype kCap = 256 * 1024;
    BubbleShadowCache cache(kCap);
    for (int height = 20; height < 400; height += 7)
        (void)cache.picture(bubbleShadow({300, double(height)}, 1));
    EXPECT_LE(cache.totalCost(), kCap);
    EXPECT_GT(cache.count(), 0);
    // One bigger than the whole cap is drawn and not kept.
    BubbleShadowCache tiny(1024);
    // With its margins this is 88 by 68, or 5,984 pixels, too much for a cap of 1024.
    const ShadowPicture picture = bubbleShadow({60, 40}, 1);
    EXPECT_EQ(differingPixels(tiny.picture(picture), drawShadowPicture(picture)), 0);
    EXPECT_EQ(tiny.count(), 0);
}

} // namespace
} // namespace cv::ui
