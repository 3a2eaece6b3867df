/*
 * Checks that the orbit animation redraws at a limited rate and in a limited area. One controller
 * runs the loop and a second one follows it at a given number of frames per second; counting the
 * second one's changes on a fake clock gives the real rate. The remaining tests check the region
 * that an orbit step touches, first as plain geometry and then by counting paint events in a
 * composer bar.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "support/fake_time.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_input_pill_painter.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/orbit_frames.h"

using namespace cv;
using namespace cv::ui;

namespace {

// Counts the paint events a widget receives.
class PaintCount final : public QObject {
public:
    int paints = 0;

protected:
    // The event is passed on after counting, so the watched widget still paints as usual.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

TEST(OrbitFrames, FollowsALoopAtTheRateAsked) {
    struct Case {
        qint64 loopMs;
        int fps;
    };
    for (const Case c : {Case{.loopMs = 8000, .fps = OrbitFps::pill}, Case{.loopMs = 8000, .fps = OrbitFps::send},
                         Case{.loopMs = 10'000, .fps = OrbitFps::photo}}) {
        SCOPED_TRACE(c.fps);
        cv::test::FakeTime time;
        AnimationController loop(c.loopMs);
        AnimationController frames(c.loopMs);
        followAtFps(&loop, &frames, c.fps);
        int changes = 0;
        QObject::connect(&frames, &AnimationController::valueChanged, &frames, [&changes] { ++changes; });
        loop.repeat();
        // 125 steps of 16 ms make exactly 2000 ms. That is less than one round of either loop, so
        // the value does not wrap back to 0 and the comparisons below hold.
        for (int ms = 0; ms < 2000; ms += 16)
            time.advance(16);
        // Two seconds at `fps`, give or take the frame the loop started in.
        EXPECT_GE(changes, 2 * c.fps - 1);
        EXPECT_LE(changes, 2 * c.fps + 1);
        // The drawn value trails the loop by less than one frame.
        EXPECT_GE(loop.value(), frames.value());
        // One frame as a share of the loop: at 20 fps, for example, 50 ms of 8000 ms would be
        // 0.00625. The tiny addition allows for rounding.
        EXPECT_LT(loop.value() - frames.value(), 1000.0 / c.fps / static_cast<double>(c.loopMs) + 1e-9);
    }
}

TEST(OrbitFrames, StopsWithTheLoop) {
    cv::test::FakeTime time;
    AnimationController loop(8000);
    AnimationController frames(8000);
    followAtFps(&loop, &frames, OrbitFps::pill);
    loop.repeat();
    time.advance(500);
    loop.stop();
    int changes = 0;
    // Connected after the stop, so changes made while the loop was running are not counted.
    QObject::connect(&frames, &AnimationController::valueChanged, &frames, [&changes] { ++changes; });
    for (int ms = 0; ms < 1000; ms += 16)
        time.advance(16);
    EXPECT_EQ(changes, 0);
    // The drawn value never schedules frames of its own.
    EXPECT_FALSE(frames.isAnimating());
}

TEST(ChatInputPillRim, CoversTheEdgeAndLeavesTheBody) {
    const QSize size(480, 46);
    const QRegion rim = chatInputPillRim(size, 24);
    // Rows and columns count from 0, so 45 and 479 are the last ones. At the middle of the top
    // edge, row 2 still belongs to the rim and row 4 no longer does.
    for (const QPoint edge : {QPoint(240, 0), QPoint(240, 45), QPoint(0, 23), QPoint(479, 23), QPoint(240, 2)})
        EXPECT_TRUE(rim.contains(edge)) << edge.x() << "," << edge.y();
    for (const QPoint body : {QPoint(240, 23), QPoint(60, 8), QPoint(420, 38), QPoint(240, 4)})
        EXPECT_FALSE(rim.contains(body)) << body.x() << "," << body.y();
    qint64 area = 0;
    // The rectangles of a QRegion do not overlap, so their areas add up to the whole. The limit is
    // 480 × 46 / 5 = 4416 pixels.
    for (const QRect &r : rim)
        area += qint64(r.width()) * r.height();
    EXPECT_LT(area, qint64(size.width()) * size.height() / 5);
}

// An orbit step repaints the pill's rim, never the text field inside it.
TEST(ChatComposerBarOrbit, StepRepaintsNotTheTextField) {
    cv::test::FakeTime time;
    AnimationController orbit(8000);
    ChatComposerBar bar(Qt::cyan, QStringLiteral("Say something…"), ChatComposerBar::Actions{});
    bar.setOrbit(&orbit);
    bar.resize(480, 120);
    bar.show();
    // The paints caused by showing the bar are handled before the filters go in; otherwise they
    // would be counted too.
    QApplication::processEvents();
    QApplication::processEvents();
    PaintCount count;
    // A text edit draws its content on the viewport, a widget of its own, so both are watched.
    bar.textField()->viewport()->installEventFilter(&count);
    bar.textField()->installEventFilter(&count);
    for (const double value : {0.1, 0.2, 0.3}) {
        orbit.setValue(value);
        // Events run after each step, since several pending updates would merge into one paint.
        QApplication::processEvents();
    }
    EXPECT_EQ(count.paints, 0);
    // A change of the body (text entered) still repaints the whole pill.
    bar.setHasText(true);
    QApplication::processEvents();
    // This also shows that the filters do see paints, so the zero above means something.
    EXPECT_GT(count.paints, 0);
}

} // namespace
