/*
 * Checks a scroll bar that stays invisible at rest, appears when the user scrolls, drags or points
 * at it, and fades after a pause. Time moves only through the fake clock, so each wait is written
 * as rest and fade durations plus a small reserve. The remaining test covers thumb geometry and
 * the mapping from pointer movement to value.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "support/fake_time.h"
#include "ui/kit/slim_scroll_bar.h"

using namespace cv;
using namespace cv::ui;

namespace {

class SlimScrollBarTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
    QWidget window;
    // Owned by the window as its child, so the fixture does not delete it.
    SlimScrollBar *bar = new SlimScrollBar(Qt::Vertical, &window);
    void SetUp() override {
        window.resize(100, 400);
        bar->setGeometry(100 - SlimScrollBar::kWidth, 0, SlimScrollBar::kWidth, 400);
        bar->setRange(0, 1000);
        // A range of 1000 plus a page of 250 stands for content 1250 long.
        bar->setPageStep(250);
        window.show();
    }
    // Whether any pixel of the bar is painted.
    bool paintsAnything() const {
        QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
        // Starting fully transparent means that any alpha found afterwards was painted by the bar.
        image.fill(Qt::transparent);
        bar->render(&image);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) return true;
        return false;
    }
};

} // namespace

TEST_F(SlimScrollBarTest, ShowsWhileScrolledByHandAndFadesOnceTheListRests) {
    EXPECT_EQ(bar->opacity(), 0.0);
    EXPECT_FALSE(paintsAnything()) << "nothing at rest, not even a groove";
    // A value the list sets for its own layout shows nothing.
    bar->setValue(300);
    time.advance(SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 0.0);

    // Unlike setValue, triggerAction counts as a user action in Qt, which lets the bar tell
    // scrolling by hand from layout changes.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    time.advance(SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 1.0);
    EXPECT_TRUE(paintsAnything());
    // Each scroll starts the rest time again.
    time.advance(SlimScrollBar::kRestMs - 100);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    time.advance(SlimScrollBar::kRestMs - 100);
    EXPECT_EQ(bar->opacity(), 1.0);
    // The last 100 ms complete the rest time since the second scroll; then the fade runs, with 50
    // ms to spare.
    time.advance(100 + SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 0.0);
    EXPECT_FALSE(paintsAnything());
}

TEST_F(SlimScrollBarTest, ThePointerOverItKeepsItAndWidensTheThumb) {
    const int restWidth = bar->thumbRect().width();
    // Enter and leave events are sent directly, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(4, 10), QPointF(4, 10), bar->mapToGlobal(QPointF(4, 10)));
    QCoreApplication::sendEvent(bar, &enter);
    time.advance(SlimScrollBar::kRestMs + SlimScrollBar::kFadeMs + 100);
    EXPECT_EQ(bar->opacity(), 1.0);
    EXPECT_GT(bar->thumbRect().width(), restWidth);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    time.advance(SlimScrollBar::kRestMs + SlimScrollBar::kFadeMs + 50);
    EXPECT_EQ(bar->opacity(), 0.0);
}

TEST_F(SlimScrollBarTest, TheThumbFollowsTheValueAndADragOrATrackPressScrolls) {
    // A page of 250 in 1250: a fifth of the track.
    EXPECT_NEAR(bar->thumbRect().height(), (400 - 4) / 5.0, 1.5);
    EXPECT_LE(bar->thumbRect().top(), 2);
    bar->setValue(1000);
    // The track keeps 2 pixels free at both ends. QRect::bottom() is the last row inside, so a
    // thumb at the end reaches row 397.
    EXPECT_GE(bar->thumbRect().bottom(), 400 - 3);
    bar->setValue(0);

    // Dragging the thumb half the free track scrolls half the range.
    const QPoint grab = bar->thumbRect().center();
    // About 396 - 79 = 317 pixels of travel cover 1000 values, roughly 3 per pixel. The tolerance
    // of 10 below absorbs that rounding.
    const int free = 400 - 4 - bar->thumbRect().height();
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(0, free / 2));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(0, free / 2));
    EXPECT_NEAR(bar->value(), 500, 10);
    time.advance(50);
    // After 50 ms the bar may still be fading in, so only some opacity is required.
    EXPECT_GT(bar->opacity(), 0.0) << "a drag shows the bar";

    // A press on the track below the thumb pages down.
    const int before = bar->value();
    // Near the bottom of the track, well below the thumb, which now sits around the middle.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, 395));
    EXPECT_EQ(bar->value(), before + 250);
}
