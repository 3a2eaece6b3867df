/*
 * Checks the wait at quit for saves still in progress. Work reaches the shared PendingSaves
 * instance as tracked tasks, holds or flush callbacks tied to an owner; finish() then waits for it
 * up to a time limit and answers whether all of it ended. Because the instance outlives each test,
 * the tests finish their work and check that nothing is left running.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/fake_time.h"
#include "support/task_runner.h"
#include "util/deferred.h"
#include "util/pending_saves.h"

using namespace cv;

namespace {

QCoro::Task<void> until(Deferred<> done) { co_await done; }

// The counter is shared because the registered flush keeps its own copy of the pointer and so does
// not depend on the test's locals.
QCoro::Task<void> saveNow(std::shared_ptr<int> saves) {
    ++*saves;
    co_return;
}

// Runs the quit's wait and answers whether it ended, and how.
struct Finish {
    std::optional<bool> outcome;
    QCoro::Task<void> run(qint64 limitMs) { outcome = co_await PendingSaves::instance().finish(limitMs); }
};

// Several passes, since handling one event can post another.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(PendingSavesTest, QuittingWaitsForTrackedSavesAndHoldsAndRunsTheFlushesOfLivingOwners) {
    cv::test::FakeTime time;
    Deferred<> tracked;
    Deferred<> held;
    PendingSaves::instance().track(until(tracked), QStringLiteral("tracked save"));
    // Held in an optional so that the hold can be ended at a chosen point with reset().
    auto hold = std::make_optional(PendingSaves::instance().hold());
    LifetimeGuard living;
    LifetimeGuard gone;
    auto flushed = std::make_shared<int>(0);
    auto flushedGone = std::make_shared<int>(0);
    PendingSaves::instance().atQuit(living.token(), [flushed] { return saveNow(flushed); });
    PendingSaves::instance().atQuit(gone.token(), [flushedGone] { return saveNow(flushedGone); });
    gone.expire();

    Finish finish;
    auto waiting = finish.run(60'000);
    // The flush runs within the call to run(), before any event is processed.
    EXPECT_EQ(*flushed, 1);
    EXPECT_EQ(*flushedGone, 0) << "an owner that went has nothing to save";
    settle();
    EXPECT_FALSE(finish.outcome.has_value());
    tracked.resolve();
    settle();
    EXPECT_FALSE(finish.outcome.has_value()) << "a hold counts until it goes";
    hold.reset();
    ASSERT_TRUE(cv::test::waitUntil([&] { return finish.outcome.has_value(); }));
    EXPECT_TRUE(*finish.outcome);
    EXPECT_EQ(PendingSaves::instance().running(), 0);
    // A lower bound only: the wait may run a flush more than once.
    EXPECT_GE(*flushed, 1);
    // Keeps this flush from running when a later test calls finish().
    living.expire();
}

TEST(PendingSavesTest, QuittingGivesUpOnASaveThatOutlastsTheTimeLimit) {
    cv::test::FakeTime time;
    Deferred<> never;
    PendingSaves::instance().track(until(never), QStringLiteral("stuck save"));
    Finish finish;
    auto waiting = finish.run(3000);
    // One millisecond short of the limit the wait must still be open.
    time.advance(2999);
    settle();
    EXPECT_FALSE(finish.outcome.has_value());
    time.advance(1);
    ASSERT_TRUE(cv::test::waitUntil([&] { return finish.outcome.has_value(); }));
    EXPECT_FALSE(*finish.outcome);
    // Giving up does not drop the save; it is released here so that the shared count returns to
    // zero.
    never.resolve();
    settle();
    EXPECT_EQ(PendingSaves::instance().running(), 0);
}
