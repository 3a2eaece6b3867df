/*
 * Checks how StyledText breaks, elides, spaces and paints its lines, and how OverflowLayer follows
 * the widget it decorates. The text tests measure through lines(), heightForWidth() and
 * sizeHint(), or render the label and compare pixels. The layer tests build a real widget tree and
 * watch the layer's geometry, visibility and parent while its owner is adopted, moved, hidden or
 * deleted.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "ui/runtime/overflow_layer.h"
#include "ui/runtime/styled_text.h"

using namespace cv::ui;

namespace {
QImage shot(StyledText &text) { return text.grab().toImage(); }

// The font size is set in pixels so that expected heights do not depend on the screen's
// resolution. lineHeight is a factor of that size: 1.5 on 10 px gives lines of 15 px.
TextStyle body(double lineHeight = 0, double letterSpacing = 0) {
    QFont font;
    font.setPixelSize(10);
    return TextStyle{font, Qt::white, letterSpacing, lineHeight};
}
} // namespace

TEST(StyledText, LineHeightSetsTheHeightOfEveryLine) {
    const struct {
        double lineHeight;
        int expectedLineHeight;
    } cases[] = {{1.5, 15}, {2.0, 20}, {3.2, 32}};
    for (const auto &c : cases) {
        StyledText text("one two three four five six seven eight", body(c.lineHeight));
        text.setWordWrap(true);
        // Where the text wraps depends on the font found, so the count is asked for and only the
        // height per line is fixed. More than one line is required, or the test would say nothing
        // about every line.
        const int lines = static_cast<int>(text.lines(60).size());
        EXPECT_GT(lines, 1) << c.lineHeight;
        EXPECT_EQ(text.heightForWidth(60), lines * c.expectedLineHeight) << c.lineHeight;
    }
}

TEST(StyledText, LetterSpacingWidensTheText) {
    StyledText plain("SPACED CAPTION", body());
    StyledText spaced("SPACED CAPTION", body(0, 2));
    // The 14 characters have 13 gaps of 2 px, so the text grows by at least 26 px. The comparison
    // also allows for spacing after the last character.
    EXPECT_GE(spaced.sizeHint().width(), plain.sizeHint().width() + 2 * 13);
}

TEST(StyledText, ElidesOneLineOrTheLastLineAllowed) {
    StyledText single("a rather long line that cannot fit", body());
    EXPECT_TRUE(single.lines(60).first().endsWith(QStringLiteral("…")));
    // Asking the same label for a wider line returns the full text: elision depends on the width
    // passed in and leaves the stored text alone.
    EXPECT_EQ(single.lines(1000).first(), "a rather long line that cannot fit");

    StyledText twoLines("one two three four five six seven eight nine ten", body());
    twoLines.setWordWrap(true);
    twoLines.setMaxLines(2);
    const QStringList shown = twoLines.lines(60);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…")));
    // This style gives no line height factor, so the expected height comes from the label's own
    // lineHeightPx().
    EXPECT_EQ(twoLines.heightForWidth(60), 2 * static_cast<int>(twoLines.lineHeightPx()));
}

TEST(StyledText, PaintsInItsColourWithoutAStyleSheet) {
    TextStyle style = body();
    style.font.setPixelSize(20);
    style.color = QColor(255, 0, 0);
    // Full blocks fill their cells, so the middle row crosses solid colour whatever the font's
    // letter shapes.
    StyledText text("█████", style);
    text.resize(text.sizeHint());
    EXPECT_TRUE(text.styleSheet().isEmpty());
    const QImage image = text.grab().toImage();
    bool red = false;
    // One strongly red pixel is enough. The limit on green rules out white, whose red part is just
    // as high.
    for (int x = 0; x < image.width() && !red; ++x)
        red =
            image.pixelColor(x, image.height() / 2).red() > 200 && image.pixelColor(x, image.height() / 2).green() < 50;
    EXPECT_TRUE(red);
}

// Overflow paints outside the layout box: layouts never see it, and it is
// not cut at the owner's edge.
TEST(OverflowLayer, PaintsBeyondTheBoxWithoutChangingLayout) {
    QWidget container;
    auto *layout = new QVBoxLayout(&container);
    layout->setContentsMargins(30, 30, 30, 30);
    auto *button = new QWidget();
    button->setFixedSize(40, 20);
    layout->addWidget(button);
    // Taken before the layer exists: 40 + 2 * 30 by 20 + 2 * 30, so 100 by 80. A layer that took
    // part in the layout would change it.
    const QSize before = container.sizeHint();
    auto *glow = new OverflowLayer(button, QMargins(12, 12, 12, 12), [](QPainter &p, const QRectF &box) {
        p.fillRect(box.adjusted(-10, -10, 10, 10), Qt::green);
    });
    EXPECT_EQ(container.sizeHint(), before);
    container.resize(before);
    container.show();
    EXPECT_EQ(button->geometry(), QRect(30, 30, 40, 20));
    // The layer uses the container's coordinates: 12 px around (30, 30, 40, 20) is (18, 18, 64,
    // 44).
    EXPECT_EQ(glow->geometry(), button->geometry().marginsAdded(QMargins(12, 12, 12, 12)));

    const QImage image = container.grab().toImage();
    // This is (25, 25), 5 px outside the button but inside the 10 px that the callback paints
    // around it. The container is grabbed because a grab of the button would end at its edge.
    const QPoint outside = button->geometry().topLeft() - QPoint(5, 5);
    EXPECT_EQ(image.pixelColor(outside), QColor(Qt::green));

    // Moved by hand, without a layout pass, so the layer must follow the owner itself: the button
    // goes to (37, 33) and the layer to (25, 21).
    button->move(button->pos() + QPoint(7, 3));
    EXPECT_EQ(glow->geometry(), button->geometry().marginsAdded(QMargins(12, 12, 12, 12)));
    button->hide();
    EXPECT_FALSE(glow->isVisible());
    button->show();
    EXPECT_TRUE(glow->isVisible());
    delete button;
    // No event loop runs here, so pending deleteLater() calls are carried out by hand before
    // looking for leftover layers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(container.findChildren<OverflowLayer *>().isEmpty());
}

// Widgets are often built before a layout or dialog adopts them: their layer
// waits, hidden, and joins the parent the owner gets.
TEST(OverflowLayer, MadeBeforeTheOwnerHasAParentItJoinsTheParentLater) {
    auto *owner = new QWidget();
    owner->setFixedSize(40, 20);
    auto *glow = new OverflowLayer(owner, QMargins(5, 5, 5, 5), [](QPainter &, const QRectF &) {});
    EXPECT_EQ(glow->parentWidget(), nullptr);
    EXPECT_FALSE(glow->isVisible());

    QWidget container;
    container.resize(200, 100);
    // From here the container owns the widget and deletes it at the end of the test.
    owner->setParent(&container);
    owner->move(50, 40);
    container.show();
    EXPECT_EQ(glow->parentWidget(), &container);
    EXPECT_TRUE(glow->isVisible());
    // 5 px on each side of (50, 40, 40, 20): the layer uses the position given after the owner was
    // adopted.
    EXPECT_EQ(glow->geometry(), QRect(45, 35, 50, 30));
}

// The lines are laid out once and kept between paints: every change of what
// they depend on must show at the next paint, as a fresh label would draw it.
TEST(StyledText, KeptLinesFollowEveryChangeTheyDependOn) {
    // Each call builds the same starting label, so a kept and a fresh one can differ only by what
    // was kept between paints.
    auto makeLabel = [] {
        auto text = std::make_unique<StyledText>("one two three four five six", body());
        text->setAttribute(Qt::WA_TranslucentBackground);
        text->setWordWrap(true);
        text->resize(60, 60);
        return text;
    };
    const std::pair<const char *, std::function<void(StyledText &)>> changes[] = {
        {"text", [](StyledText &t) { t.setText("seven eight nine ten"); }},
        {"style", [](StyledText &t) { t.setStyle(body(0, 3)); }},
        {"width", [](StyledText &t) { t.resize(140, 60); }},
        {"line limit", [](StyledText &t) { t.setMaxLines(1); }},
        {"elision",
         [](StyledText &t) {
             t.setMaxLines(1);
             shot(t);
             t.setElideMode(Qt::ElideNone);
         }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        auto kept = makeLabel();
        // This first paint makes the label lay out and keep its lines; without it the change would
        // meet a label with nothing kept.
        const QImage before = shot(*kept);
        change(*kept);
        auto fresh = makeLabel();
        change(*fresh);
        EXPECT_EQ(shot(*kept), shot(*fresh));
        // Guards against a change that has no visible effect, for which the comparison with the
        // fresh label would prove nothing.
        EXPECT_NE(shot(*kept), before);
    }
}
