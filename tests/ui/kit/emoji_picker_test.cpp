#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>

#include "support/fake_time.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/emoji_table.h"
#include "ui/runtime/fonts.h"

using namespace cv::ui;

namespace {
QList<uint> codePoints(const QString &text) { return text.toUcs4(); }
} // namespace

TEST(EmojiTableTest, CategoriesHoldTheirCountsAndTabsLeadTheirGrids) {
    const QList<EmojiCategory> &categories = emojiCategories();
    ASSERT_EQ(categories.size(), 5);
    const int counts[] = {32, 32, 24, 32, 32};
    int total = 0;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(categories.at(k).emoji.size(), counts[k]) << k;
        EXPECT_EQ(categories.at(k).tab, categories.at(k).emoji.first()) << k;
        total += static_cast<int>(categories.at(k).emoji.size());
    }
    EXPECT_EQ(total, 152);
    // The intended repeats: the same text, so taps hand on identical emoji.
    EXPECT_EQ(categories.at(0).emoji.at(19), categories.at(0).emoji.at(27));
    EXPECT_EQ(categories.at(0).emoji.count(categories.at(0).emoji.at(19)), 2);
}

// Joiners and variation selectors are invisible and easily lost in editing;
// every sequence of several code points is pinned here, and every other
// entry must be a single code point.
TEST(EmojiTableTest, SequencesKeepEveryCodePoint) {
    struct Case {
        int category, index;
        QList<uint> expected;
    };
    const Case cases[] = {
        {0, 23, {0x1F62E, 0x200D, 0x1F4A8}},        // face exhaling
        {1, 27, {0x1F576, 0xFE0F}},                 // sunglasses
        {1, 28, {0x2697, 0xFE0F}},                  // alembic
        {2, 0, {0x2764, 0xFE0F, 0x200D, 0x1F525}},  // heart on fire
        {2, 14, {0x2763, 0xFE0F}},                  // heart exclamation
        {2, 15, {0x2764, 0xFE0F, 0x200D, 0x1FA79}}, // mending heart
        {3, 2, {0x1F590, 0xFE0F}},                  // hand with fingers splayed
        {3, 8, {0x270C, 0xFE0F}},                   // victory hand
        {3, 17, {0x261D, 0xFE0F}},                  // index pointing up
        {4, 1, {0x2620, 0xFE0F}},                   // skull and crossbones
    };
    const QList<EmojiCategory> &categories = emojiCategories();
    for (const Case &c : cases)
        EXPECT_EQ(codePoints(categories.at(c.category).emoji.at(c.index)), c.expected) << c.category << "/" << c.index;
    int sequences = 0;
    for (const EmojiCategory &category : categories)
        for (const QString &emoji : category.emoji)
            if (codePoints(emoji).size() > 1) ++sequences;
    EXPECT_EQ(sequences, static_cast<int>(std::size(cases)));
    EXPECT_EQ(codePoints(categories.at(2).tab), (QList<uint>{0x2764, 0xFE0F, 0x200D, 0x1F525}));
}

// The colour emoji font draws each joined sequence as one picture; the
// presentation selector it lacks would otherwise go to another font and
// split "heart on fire" into a heart and a flame.
TEST(EmojiFontTest, JoinedSequencesDrawAsOneColourGlyph) {
    if (!QFontDatabase::families().contains(Fonts::emojiFamily()))
        GTEST_SKIP() << "the colour emoji font is not installed (scripts/setup installs it)";
    for (const EmojiCategory &category : emojiCategories()) {
        for (const QString &emoji : category.emoji) {
            QTextLayout layout(emojiForDrawing(emoji), Fonts::emoji(24));
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            ASSERT_EQ(runs.size(), 1) << emoji.toStdString();
            EXPECT_EQ(runs.first().rawFont().familyName(), Fonts::emojiFamily()) << emoji.toStdString();
            EXPECT_EQ(runs.first().glyphIndexes().size(), 1) << emoji.toStdString();
        }
    }
    // Text fonts fall back to the colour font for emoji inside a message
    // (those the text font lacks; it has its own plain heart).
    for (const QString &emoji : {emojiCategories().at(0).emoji.at(23), emojiCategories().at(1).emoji.at(27)}) {
        QTextLayout inText(QStringLiteral("hi ") + emojiForDrawing(emoji), Fonts::text(14));
        inText.beginLayout();
        inText.createLine();
        inText.endLayout();
        // Runs come grouped by font, in no fixed order.
        QStringList families;
        qsizetype emojiGlyphs = 0;
        for (const QGlyphRun &run : inText.glyphRuns()) {
            families << run.rawFont().familyName();
            if (run.rawFont().familyName() == Fonts::emojiFamily()) emojiGlyphs += run.glyphIndexes().size();
        }
        EXPECT_EQ(families.size(), 2) << families.join(", ").toStdString();
        EXPECT_EQ(families.count(Fonts::emojiFamily()), 1) << families.join(", ").toStdString();
        EXPECT_EQ(emojiGlyphs, 1) << emoji.toStdString();
    }
    EXPECT_EQ(emojiForDrawing(QString::fromUcs4(U"\u2764\uFE0F\u200D\U0001F525")),
              QString::fromUcs4(U"\u2764\u200D\U0001F525"));
}

class EmojiPickerPanelTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    EmojiPickerPanel panel{Qt::magenta};
    void SetUp() override {
        panel.resize(360, EmojiPickerPanel::kHeight);
        panel.show();
    }
};

TEST_F(EmojiPickerPanelTest, FirstCategoryFillsFourRowsAndFourCells) {
    EXPECT_EQ(panel.category(), 0);
    const int rowTop = panel.cellRect(0).top();
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(panel.cellRect(i).top(), rowTop) << i;
    EXPECT_GT(panel.cellRect(7).top(), rowTop);
    EXPECT_EQ(panel.cellRect(28).top(), panel.cellRect(31).top());
    EXPECT_EQ(panel.cellRect(28).left(), panel.cellRect(0).left()) << "the fifth row starts a new line";
    const QRect cell = panel.cellRect(0);
    EXPECT_NEAR(cell.width() / static_cast<double>(cell.height()), 1.1, 0.05);
    EXPECT_EQ(panel.cellRect(1).left() - panel.cellRect(0).right() - 1, 2);
}

// A wide panel keeps the cells of a phone-sized one and shows more columns.
TEST_F(EmojiPickerPanelTest, WiderPanelsAddColumnsInsteadOfGrowingCells) {
    panel.resize(380, EmojiPickerPanel::kHeight);
    const QSize narrowCell = panel.cellRect(0).size();
    EXPECT_EQ(panel.columns(), EmojiPickerPanel::kMinColumns);
    const struct {
        int width;
        int minColumns;
    } cases[] = {{300, 7}, {380, 7}, {720, 12}, {860, 14}, {1280, 20}};
    for (const auto &c : cases) {
        panel.resize(c.width, EmojiPickerPanel::kHeight);
        const int columns = panel.columns();
        EXPECT_GE(columns, c.minColumns) << c.width;
        const QRect cell = panel.cellRect(0);
        EXPECT_LE(cell.width(), EmojiPickerPanel::kMaxCellWidth) << c.width;
        if (c.width >= 380) EXPECT_LE(std::abs(cell.width() - narrowCell.width()), 4) << c.width;
        EXPECT_NEAR(cell.width() / static_cast<double>(cell.height()), 1.1, 0.05) << c.width;
        // One row holds `columns` cells, and the last one ends at the panel's edge.
        EXPECT_EQ(panel.cellRect(columns - 1).top(), cell.top()) << c.width;
        EXPECT_GT(panel.cellRect(columns).top(), cell.top()) << c.width;
        EXPECT_NEAR(panel.cellRect(columns - 1).right() + 1, c.width, 1) << c.width;
    }
}

TEST_F(EmojiPickerPanelTest, TabShowsItsCategoryWithoutSelectingAndCellsHandOnTheirText) {
    QSignalSpy selected(&panel, &EmojiPickerPanel::emojiSelected);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.tabRect(2).center());
    EXPECT_EQ(panel.category(), 2);
    EXPECT_EQ(selected.count(), 0);
    time.advance(300);

    QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.cellRect(0).center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(codePoints(selected.at(0).at(0).toString()), (QList<uint>{0x2764, 0xFE0F, 0x200D, 0x1F525}));
    // Three full rows and one of three.
    EXPECT_EQ(panel.cellRect(21).top(), panel.cellRect(23).top());
    EXPECT_GT(panel.cellRect(21).top(), panel.cellRect(20).top());

    // The repeated face in the first category gives the same text both times.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.tabRect(0).center());
    QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.cellRect(19).center());
    panel.scrollArea()->ensureVisible(0, panel.cellRect(27).bottom());
    QTest::mouseClick(panel.grid(), Qt::LeftButton, {}, panel.cellRect(27).center());
    ASSERT_EQ(selected.count(), 3);
    EXPECT_EQ(selected.at(1).at(0).toString(), selected.at(2).at(0).toString());
    EXPECT_EQ(selected.at(1).at(0).toString(), emojiCategories().at(0).emoji.at(19));
}

// A press on one cell and a release on another is no tap.
TEST_F(EmojiPickerPanelTest, ReleaseOnAnotherCellSelectsNothing) {
    QSignalSpy selected(&panel, &EmojiPickerPanel::emojiSelected);
    QTest::mousePress(panel.grid(), Qt::LeftButton, {}, panel.cellRect(0).center());
    QTest::mouseRelease(panel.grid(), Qt::LeftButton, {}, panel.cellRect(3).center());
    EXPECT_EQ(selected.count(), 0);
}
