/*
 * Checks that reusing laid-out text saves work without mixing up requests. Layout goes through one
 * shared cache, so the tests that use it clear it around each run and compare a block obtained
 * after another request with one laid out from empty. Blocks are compared by value and by the
 * pixels they paint. The last test uses a small cache of its own to check the cost limit and the
 * order in which entries are dropped.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/chatkit/widgets/text_block.h"
#include "ui/chatkit/widgets/text_layout_cache.h"
#include "ui/runtime/fonts.h"

using namespace cv::ui;

namespace {

struct Request {
    QString text;
    TextStyle style;
    double maxWidth = 200;
    bool wrap = true;
    int maxLines = 0;
};

TextBlock laidOut(const Request &r) { return layoutText(r.text, r.style, r.maxWidth, r.wrap, r.maxLines); }

// The block as laid out with nothing cached.
TextBlock freshlyLaidOut(const Request &r) {
    // This empties the shared cache for everyone, so call it only once the entries stored so far
    // are no longer needed.
    TextLayoutCache::shared().clear();
    return laidOut(r);
}

QImage painted(const TextBlock &block) {
    QImage image(QSize(260, 120), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined content; without the fill, two paintings of the same block could
    // differ.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintTextBlock(painter, block, QPointF(4, 4));
    return image;
}

TextStyle body(double px = 14, QColor color = Qt::white) { return TextStyle{Fonts::text(px), color, 0, 1.35}; }

const QString kText = QStringLiteral("A message long enough to wrap over a few lines of the bubble 🌅 with an emoji");

class TextLayoutCacheTest : public ::testing::Test {
protected:
    void SetUp() override { TextLayoutCache::shared().clear(); }
    void TearDown() override { TextLayoutCache::shared().clear(); }
};

} // namespace

// A block laid out after a similar one must be the block of its own request:
// nothing of the earlier one (lines, size, font, colour) may carry over.
TEST_F(TextLayoutCacheTest, SimilarRequestsGetTheirOwnBlock) {
    // Each of these styles departs from body() in one property, so a failing row points to the
    // property that was ignored.
    TextStyle bold = body();
    bold.font = Fonts::text(14, QFont::Bold);
    TextStyle italic = body();
    italic.font.setItalic(true);
    TextStyle spaced = body();
    spaced.letterSpacing = 1.5;
    TextStyle tall = body();
    tall.lineHeight = 2;
    TextStyle noFallback = body();
    // The family list shrinks to the text font alone, while size and weight stay the same.
    noFallback.font.setFamilies({Fonts::textFamily()});
    struct Case {
        const char *name;
        Request first;
        Request second;
    };
    // The second request of each row is the one checked; the first only fills the cache. The step
    // from 200 to 200.5 shows that widths must not be treated as equal after rounding to whole
    // pixels.
    const Case cases[] = {
        {"other colour", {kText, body()}, {kText, body(14, QColor(0x8B, 0x5C, 0xF6))}},
        {"other size", {kText, body()}, {kText, body(18)}},
        {"other weight", {kText, body()}, {kText, bold}},
        {"italic", {kText, body()}, {kText, italic}},
        {"letter spacing", {kText, body()}, {kText, spaced}},
        {"line height", {kText, body()}, {kText, tall}},
        {"other fallback fonts", {kText, body()}, {kText, noFallback}},
        {"narrower", {kText, body(), 200}, {kText, body(), 120}},
        {"fraction of a pixel wider", {kText, body(), 200}, {kText, body(), 200.5}},
        {"one line", {kText, body(), 200, true}, {kText, body(), 200, false}},
        {"at most two lines", {kText, body(), 200, true, 0}, {kText, body(), 200, true, 2}},
        {"one letter changed", {kText, body()}, {QString(kText).replace(0, 1, QStringLiteral("B")), body()}},
        {"emoji changed", {kText, body()}, {QString(kText).replace(QStringLiteral("🌅"), QStringLiteral("🔥")), body()}},
        {"text extended", {kText, body()}, {kText + QStringLiteral(" and more"), body()}},
        {"empty after text", {kText, body()}, {QString(), body()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextBlock expected = freshlyLaidOut(c.second);
        // Laying out the expected block has just stored it. Without this second clear, the request
        // under test would find that very block and the comparison would prove nothing.
        TextLayoutCache::shared().clear();
        laidOut(c.first);
        const TextBlock got = laidOut(c.second);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(got.style.color, c.second.style.color);
        EXPECT_EQ(painted(got), painted(expected));
    }
}

// Rows built again while scrolling take the lines shaped for the first one,
// and paint them in their own colour.
TEST_F(TextLayoutCacheTest, RepeatedLayoutSharesShapedLinesButNotColour) {
    const TextBlock first = laidOut({kText, body()});
    // Painting the first block prepares the shared lines, so the second block finds them ready
    // before it has been painted itself.
    painted(first);
    const TextBlock again = laidOut({kText, body(14, Qt::red)});
    ASSERT_TRUE(again.shaped);
    EXPECT_EQ(again.shaped, first.shaped);
    EXPECT_TRUE(again.shaped->ready);
    EXPECT_EQ(again.style.color, QColor(Qt::red));
    // The cache is cleared here, which is why the sharing checks come first. The blocks already
    // held keep their shaped lines and can still be painted.
    EXPECT_EQ(painted(again), painted(freshlyLaidOut({kText, body(14, Qt::red)})));
    EXPECT_NE(painted(again), painted(first));
}

TEST(TextLayoutCacheCapTest, StaysWithinItsCapDroppingLeastRecentlyUsed) {
    TextLayoutCache cache(40'000);
    // The keys differ in their text alone. Number -1 gives a text that the loop from 0 up never
    // produces, so the kept entry is not replaced.
    const auto keyOf = [](int i) {
        return TextLayoutKey{.text = QStringLiteral("message %1").arg(i),
                             .font = Fonts::text(14),
                             .letterSpacing = 0,
                             .lineHeight = 1.35,
                             .maxWidth = 200,
                             .wrap = true,
                             .maxLines = 0};
    };
    const auto blockOf = [](const TextLayoutKey &key) {
        TextBlock block;
        block.lines = {key.text};
        return block;
    };
    const TextLayoutKey kept = keyOf(-1);
    cache.insert(kept, blockOf(kept));
    for (int i = 0; i < 2'000; ++i) {
        cache.insert(keyOf(i), blockOf(keyOf(i)));
        // The lookup itself counts as use and moves the entry away from the end where others are
        // dropped.
        ASSERT_TRUE(cache.find(kept)); // used all along, so never the one dropped
        ASSERT_LE(cache.totalCost(), cache.maxCost());
    }
    EXPECT_LT(cache.count(), 2'000);
    // Number 0 was not looked up after it went in, so it is among the first to go, while the
    // newest entry is still there.
    EXPECT_FALSE(cache.find(keyOf(0)));
    EXPECT_TRUE(cache.find(keyOf(1'999)));

    // A block bigger than the whole cap is not kept (and evicts nothing).
    const qsizetype before = cache.count();
    TextLayoutKey huge = keyOf(5'000);
    // The text alone has as many characters as the cap has units of cost.
    huge.text = QString(40'000, QLatin1Char('x'));
    cache.insert(huge, blockOf(huge));
    EXPECT_FALSE(cache.find(huge));
    // An unchanged count shows that no smaller entry was given up for a block that could not be
    // kept anyway.
    EXPECT_EQ(cache.count(), before);
    EXPECT_LE(cache.totalCost(), cache.maxCost());
}
