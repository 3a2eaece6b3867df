#include <gtest/gtest.h>

#include <QString>

#include "support/fake_time.h"
#include "ui/runtime/recently_drawn_cache.h"

using namespace cv::ui;

namespace {

using Cache = RecentlyDrawnCache<QString, int>;

std::shared_ptr<const int> value(int v) { return std::make_shared<const int>(v); }

} // namespace

// What a page draws stays while it draws it; what nothing draws any more (a
// page that went, the colours a fade passed through) is let go by the
// cache's own sweep, with no further draw or insert to trigger it.
TEST(RecentlyDrawnCache, LetsGoOfWhatNothingDrewForTheIdlePeriod) {
    cv::test::FakeTime time;
    Cache cache(100, 3000);
    cache.insert(QStringLiteral("shown"), value(1), 10);
    cache.insert(QStringLiteral("left"), value(2), 10);
    for (int frame = 0; frame < 8; ++frame) {
        time.advance(500);
        ASSERT_TRUE(cache.object(QStringLiteral("shown"))) << frame;
    }
    EXPECT_FALSE(cache.object(QStringLiteral("left")));
    EXPECT_EQ(cache.totalCost(), 10);

    // The page goes: nothing draws; the next sweeps release the rest.
    time.advance(6000);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalCost(), 0);
    EXPECT_EQ(time.clock().pendingTimers(), 0U) << "an empty cache keeps no timer";
}

TEST(RecentlyDrawnCache, StaysWithinItsCostDroppingTheLeastRecentlyDrawn) {
    cv::test::FakeTime time;
    Cache cache(30, 3000);
    cache.insert(QStringLiteral("a"), value(1), 10);
    time.advance(1);
    cache.insert(QStringLiteral("b"), value(2), 10);
    time.advance(1);
    cache.insert(QStringLiteral("c"), value(3), 10);
    time.advance(1);
    ASSERT_TRUE(cache.object(QStringLiteral("a"))); // drawn again: b is now the oldest
    cache.insert(QStringLiteral("d"), value(4), 15);
    EXPECT_TRUE(cache.object(QStringLiteral("a")));
    EXPECT_FALSE(cache.object(QStringLiteral("b")));
    EXPECT_FALSE(cache.object(QStringLiteral("c")));
    EXPECT_TRUE(cache.object(QStringLiteral("d")));
    EXPECT_EQ(cache.totalCost(), 25);

    // Replacing a key counts its cost once.
    cache.insert(QStringLiteral("d"), value(5), 5);
    EXPECT_EQ(cache.totalCost(), 15);
    EXPECT_EQ(*cache.object(QStringLiteral("d")), 5);
}

// A picture larger than the whole cache is not kept, and nothing kept is
// dropped for it; its holder still draws it.
TEST(RecentlyDrawnCache, KeepsNothingLargerThanItsWholeCost) {
    cv::test::FakeTime time;
    Cache cache(30, 3000);
    cache.insert(QStringLiteral("small"), value(1), 10);
    const std::shared_ptr<const int> huge = value(2);
    cache.insert(QStringLiteral("huge"), huge, 31);
    EXPECT_EQ(*huge, 2);
    EXPECT_FALSE(cache.object(QStringLiteral("huge")));
    EXPECT_TRUE(cache.object(QStringLiteral("small")));
    EXPECT_EQ(cache.totalCost(), 10);
}

// A process-wide cache filled under one clock (an earlier test's) is still
// swept under the next: the sweep the replaced clock never ran does not keep
// a new one from being scheduled.
TEST(RecentlyDrawnCache, SweepsAfterTheClockWasReplaced) {
    Cache cache(100, 3000);
    {
        cv::test::FakeTime earlier;
        cache.insert(QStringLiteral("old"), value(1), 10);
    }
    cv::test::FakeTime time;
    cache.insert(QStringLiteral("new"), value(2), 10);
    time.advance(3000);
    EXPECT_EQ(cache.count(), 0);
}
