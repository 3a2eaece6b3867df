/*
 * Checks the manual clock's timers and its separation of wall time from monotonic time, and that
 * the system clock's monotonic reading never drops. Manual timers fire only inside advance(), so
 * the tests can step to the millisecond before a deadline and then onto it.
 */
#include <gtest/gtest.h>

#include "util/clock.h"

using namespace cv;

// Changing the system time moves the wall clock only: timers and the
// monotonic reading keep their course.
TEST(ManualClock, SettingTheWallTimeMovesNeitherTimersNorMonotonicTime) {
    const struct {
        const char *name;
        qint64 wallShiftMs;
    } cases[] = {{"an hour back", -3'600'000}, {"a day ahead", 86'400'000}};
    for (const auto &c : cases) {
        ManualClock clock;
        const qint64 monotonic = clock.monotonicMicros();
        bool fired = false;
        clock.schedule(300, [&] { fired = true; });
        clock.setNowMs(clock.nowMs() + c.wallShiftMs);
        EXPECT_EQ(clock.monotonicMicros(), monotonic) << c.name;
        clock.advance(299);
        EXPECT_FALSE(fired) << c.name;
        clock.advance(1);
        EXPECT_TRUE(fired) << c.name;
        EXPECT_EQ(clock.monotonicMicros() - monotonic, 300'000) << c.name;
    }
}

TEST(ManualClock, RepeatingTimerFiresEveryIntervalUntilCancelled) {
    ManualClock clock;
    std::vector<qint64> firedAt;
    const qint64 start = clock.monotonicMicros();
    // Declared before the timer is created because the callback captures it by reference to cancel
    // itself; it is assigned before advance() can fire the callback.
    TimerId id = 0;
    id = clock.scheduleRepeating(16, [&] {
        firedAt.push_back((clock.monotonicMicros() - start) / 1000);
        if (firedAt.size() == 3) clock.cancel(id);
    });
    clock.advance(100);
    // Each firing sees the clock at its own due time, not at 100. Without the cancel, a fourth
    // would follow at 64.
    EXPECT_EQ(firedAt, (std::vector<qint64>{16, 32, 48}));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_EQ(clock.timersCreated(), 1u);
}

TEST(ManualClock, RepeatingTimerStopsWithItsContext) {
    ManualClock clock;
    int fired = 0;
    {
        QObject context;
        clock.scheduleRepeating(
            10, [&] { ++fired; }, &context);
        // Fires at 10 and 20; the context is destroyed before the third is due at 30.
        clock.advance(25);
    }
    clock.advance(100);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SystemClock, MonotonicTimeNeverRunsBackwards) {
    SystemClock clock;
    qint64 last = clock.monotonicMicros();
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = clock.monotonicMicros();
        // Equal readings are allowed, since two calls can fall within the same microsecond.
        EXPECT_GE(now, last);
        last = now;
    }
}
