/*
 * Drives animation controllers and the values built on them with a fake clock, so that tests step
 * time by hand. A test starts a run, and advance() then delivers the frames that fall due, which
 * the expected numbers place 16 ms apart. Values move in whole frames: after 1000 ms the last
 * frame was the 62nd, at 992 ms. The frame scheduler is one shared instance, so frame counts are
 * compared with an earlier reading.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>
#include <functional>

#include "support/fake_time.h"
#include "ui/runtime/ambient_animated_builder.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/frame_scheduler.h"

using namespace cv::ui;

class AnimationTest : public ::testing::Test {
protected:
    cv::test::FakeTime time;
};

TEST_F(AnimationTest, ForwardReachesTheEndAfterItsDuration) {
    AnimationController controller(1000);
    QSignalSpy status(&controller, &AnimationController::statusChanged);
    controller.forward();
    EXPECT_EQ(controller.status(), AnimationStatus::forward);
    time.advance(496);
    EXPECT_NEAR(controller.value(), 0.496, 0.001);
    // The total is now 1016 ms. The frame at 1008 ms is the first one past the end, and the value
    // must stop at 1.0, not 1.008.
    time.advance(520);
    EXPECT_EQ(controller.value(), 1.0);
    EXPECT_EQ(controller.status(), AnimationStatus::completed);
    EXPECT_FALSE(controller.isAnimating());
    EXPECT_EQ(status.count(), 2);
}

TEST_F(AnimationTest, ReverseFromTheMiddleTakesHalfTheDuration) {
    AnimationController controller(1000);
    controller.setValue(0.5);
    controller.reverse();
    // The speed is that of the full range, so 400 of 1000 ms takes off 0.4. The remaining 0.1
    // needs 100 ms, which ends between two frames; 112 ms reaches the next one.
    time.advance(400);
    EXPECT_NEAR(controller.value(), 0.1, 0.02);
    time.advance(112);
    EXPECT_EQ(controller.value(), 0.0);
    EXPECT_EQ(controller.status(), AnimationStatus::dismissed);
}

TEST_F(AnimationTest, RepeatLoopsAndRepeatWithReverseRunsBack) {
    AnimationController loop(1000);
    AnimationController pingPong(1000);
    loop.repeat();
    pingPong.repeat(true);
    time.advance(1504); // 94 frames of 16 ms
    // Both have run 1.504 lengths: the loop starts over and stands at 0.504, the other turned at 1
    // and is back at 1 - 0.504.
    EXPECT_NEAR(loop.value(), 0.504, 0.001);
    EXPECT_NEAR(pingPong.value(), 0.496, 0.001);
    EXPECT_EQ(pingPong.status(), AnimationStatus::reverse);
    EXPECT_TRUE(loop.isAnimating());
    loop.stop();
    const double stopped = loop.value();
    time.advance(500);
    EXPECT_EQ(loop.value(), stopped);
}

TEST_F(AnimationTest, StoppedControllersLeaveNoFrameTimerBehind) {
    {
        AnimationController controller(1000);
        controller.repeat();
        time.advance(100);
        EXPECT_EQ(FrameScheduler::instance().activeCount(), 1u);
    }
    // Leaving the scope destroys a controller that is still repeating; that alone must take it off
    // the scheduler and cancel its timer.
    EXPECT_EQ(FrameScheduler::instance().activeCount(), 0u);
    EXPECT_EQ(time.clock().pendingTimers(), 0u);
}

TEST_F(AnimationTest, AnimatedValueRetargetsFromTheValueShown) {
    AnimatedValue level(650, curves::easeOutCubic());
    level.setTarget(0.5);
    time.advance(320);
    const double shown = level.value();
    EXPECT_GT(shown, 0.3);
    EXPECT_LT(shown, 0.5);
    level.setTarget(1.0);
    // No jump: the new run starts where the old one was.
    EXPECT_DOUBLE_EQ(level.value(), shown);
    time.advance(700);
    EXPECT_DOUBLE_EQ(level.value(), 1.0);
}

TEST_F(AnimationTest, StepperReportsOnlyNewSteps) {
    // Steps are rounded down: 0.9999 * 288 is 287.97, which still belongs to step 287.
    EXPECT_DOUBLE_EQ(AmbientAnimatedBuilder::quantize(0.9999, 288), 287.0 / 288.0);
    AnimationController clock(12000);
    AmbientAnimatedBuilder stepper(&clock, 288);
    QSignalSpy stepped(&stepper, &AmbientAnimatedBuilder::stepped);
    clock.repeat();
    time.advance(1000); // 62 frames, 24 steps of 41.67 ms
    // The last frame, at 992 ms, lies 23.8 steps into the run, so 23 boundaries are crossed; the
    // upper bound allows one more report.
    EXPECT_LE(stepped.count(), 24);
    EXPECT_GE(stepped.count(), 23);
    for (const auto &args : stepped) {
        const double v = args.at(0).toDouble() * 288;
        EXPECT_NEAR(v, std::round(v), 1e-9);
    }
}

TEST_F(AnimationTest, StepperRecomputesAtOnceForANewClock) {
    AnimationController a(1000), b(1000);
    b.setValue(0.75);
    AmbientAnimatedBuilder stepper(&a, 4);
    EXPECT_EQ(stepper.value(), 0.0);
    stepper.setAnimation(&b);
    EXPECT_EQ(stepper.value(), 0.75);
    stepper.setSteps(2); // takes effect at the next frame
    EXPECT_EQ(stepper.value(), 0.75);
    // The new value is cut into two steps: 0.8 * 2 = 1.6 goes down to 1, hence 0.5.
    b.setValue(0.8);
    EXPECT_EQ(stepper.value(), 0.5);
}

// Setting the system clock back (or ahead) must not freeze or skip a run.
TEST_F(AnimationTest, RunsOnMonotonicTimeWhateverTheWallClockDoes) {
    for (qint64 shiftMs : {-3'600'000LL, 86'400'000LL}) {
        AnimationController controller(300);
        controller.forward();
        time.advance(100);
        time.clock().setNowMs(time.clock().nowMs() + shiftMs);
        time.advance(100);
        // 12 frames have passed, 192 of 300 ms, whichever way the wall clock was moved; the
        // tolerance is about one frame.
        EXPECT_NEAR(controller.value(), 0.64, 0.06) << shiftMs;
        time.advance(120);
        EXPECT_EQ(controller.status(), AnimationStatus::completed) << shiftMs;
    }
}

TEST_F(AnimationTest, FramesReuseOneTimer) {
    // Read before the controller exists, so that the timer its first frame may need is counted. A
    // new timer for each frame would give 62.
    const auto before = time.clock().timersCreated();
    AnimationController controller(1000);
    controller.repeat();
    const auto frames = FrameScheduler::instance().frameCount();
    time.advance(1000);
    EXPECT_EQ(FrameScheduler::instance().frameCount() - frames, 62u);
    EXPECT_EQ(time.clock().timersCreated() - before, 1u);
}

// A repeating controller of a widget stops taking frames while the widget
// cannot be seen, and picks up again when it can.
TEST_F(AnimationTest, RepeatingControllersOfHiddenWidgetsTakeNoFrames) {
    const struct {
        const char *name;
        std::function<void(QWidget &window, QWidget &widget)> hide;
        std::function<void(QWidget &window, QWidget &widget)> reveal;
    } cases[] = {
        {"widget hidden", [](QWidget &, QWidget &w) { w.hide(); }, [](QWidget &, QWidget &w) { w.show(); }},
        {"window hidden", [](QWidget &win, QWidget &) { win.hide(); }, [](QWidget &win, QWidget &) { win.show(); }},
        {"window minimised", [](QWidget &win, QWidget &) { win.showMinimized(); },
         [](QWidget &win, QWidget &) { win.showNormal(); }},
    };
    auto &scheduler = FrameScheduler::instance();
    for (const auto &c : cases) {
        QWidget window;
        auto *widget = new QWidget(&window);
        // Declared after the window, so it is destroyed before the window deletes the widget it
        // was given.
        AnimationController spinner(1000, widget);
        window.show();
        spinner.repeat();
        time.advance(100);
        EXPECT_GT(spinner.value(), 0.05) << c.name;

        c.hide(window, *widget);
        const auto frames = scheduler.frameCount();
        const double shown = spinner.value();
        time.advance(500);
        EXPECT_EQ(scheduler.frameCount(), frames) << c.name;
        EXPECT_EQ(spinner.value(), shown) << c.name;
        EXPECT_EQ(time.clock().pendingTimers(), 0u) << c.name;
        // Paused, not stopped: reveal does not call repeat(), so the controller must still count
        // as running to go on by itself.
        EXPECT_TRUE(spinner.isAnimating()) << c.name;

        c.reveal(window, *widget);
        time.advance(100);
        EXPECT_GT(scheduler.frameCount(), frames) << c.name;
        EXPECT_NE(spinner.value(), shown) << c.name;
    }
}

// A run with an end differs from repeat(): it keeps taking frames for a widget that was never
// shown, so its completed status is not held back.
TEST_F(AnimationTest, RunsToATargetFinishOnTimeEvenOffScreen) {
    QWidget hidden;
    AnimationController fade(300, &hidden);
    fade.forward();
    time.advance(320);
    EXPECT_EQ(fade.status(), AnimationStatus::completed);
}
