/*
 * Checks the guard that lets callbacks and coroutines find out whether their owner still exists.
 * An owner holds a LifetimeGuard; tokens taken from it, and callables wrapped by it, see the owner
 * as gone after expire() or destruction. Owners sit in unique_ptrs so that a test can destroy them
 * at a chosen moment, often while work is still queued or suspended.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/task_runner.h"
#include "util/deferred.h"
#include "util/lifetime_guard.h"

using namespace cv;
using cv::test::runTask;

namespace {

// The counter stands for the owner's own state, which work must not touch once the owner has gone.
struct Owner {
    int calls = 0;
    LifetimeGuard lifetime;
};

QCoro::Task<int> answerAfter(Deferred<void> gate, int value) {
    co_await gate;
    co_return value;
}

} // namespace

TEST(LifetimeGuard, TokensReportTheOwnerGoneOnceItExpiresOrIsDestroyed) {
    // A token that was not taken from any guard counts as dead.
    EXPECT_FALSE(LifetimeToken().alive());
    auto owner = std::make_unique<Owner>();
    const LifetimeToken before = owner->lifetime.token();
    EXPECT_TRUE(before.alive());
    owner->lifetime.expire();
    EXPECT_FALSE(before.alive());
    // Expiry is final: a token taken afterwards is dead from the start.
    EXPECT_FALSE(owner->lifetime.token().alive());
    owner->lifetime.expire(); // idempotent

    auto other = std::make_unique<Owner>();
    const LifetimeToken destroyed = other->lifetime.token();
    other.reset();
    EXPECT_FALSE(destroyed.alive());
}

TEST(LifetimeGuard, ACopyOfTheOwnerHasALifetimeOfItsOwn) {
    auto original = std::make_unique<Owner>();
    auto copy = std::make_unique<Owner>(*original);
    const LifetimeToken originalToken = original->lifetime.token();
    const LifetimeToken copyToken = copy->lifetime.token();
    original.reset();
    EXPECT_FALSE(originalToken.alive());
    EXPECT_TRUE(copyToken.alive());

    Owner assigned;
    const LifetimeToken assignedToken = assigned.lifetime.token();
    // Assignment copies the data but leaves the target's lifetime alone: its earlier token stays
    // alive, and destroying the source does not end it.
    assigned = *copy;
    copy.reset();
    EXPECT_TRUE(assignedToken.alive());
    EXPECT_FALSE(copyToken.alive());
}

TEST(LifetimeGuard, GuardedCallbackRunsWithItsArgumentsOnlyWhileTheOwnerLives) {
    auto owner = std::make_unique<Owner>();
    int sum = 0;
    auto callback = owner->lifetime.guard([&sum](int a, const std::string &b) { sum += a + int(b.size()); });
    // Adds 1 + 2 = 3. The call after the reset would add 11 if it still ran.
    callback(1, "ab");
    EXPECT_EQ(sum, 3);
    owner.reset();
    callback(10, "x");
    EXPECT_EQ(sum, 3);
}

// The check happens when the queued work starts, not when it was wrapped.
TEST(LifetimeGuard, GuardedTaskStartsOnlyWhileTheOwnerLivesAndGivesAnEmptyValueOtherwise) {
    auto owner = std::make_unique<Owner>();
    // A plain pointer that dangles after the reset below, so only the guard's check keeps the
    // lambdas from using it.
    Owner *raw = owner.get();
    std::function<QCoro::Task<std::optional<int>>(int)> start = owner->lifetime.guard([raw](int value) {
        return [](Owner *self, int v) -> QCoro::Task<std::optional<int>> {
            ++self->calls;
            co_return v;
        }(raw, value);
    });
    // With no result to leave empty, a skipped void task must simply complete, so awaiting it
    // after the reset does not hang or throw.
    std::function<QCoro::Task<void>()> startVoid = owner->lifetime.guard([raw] {
        return [](Owner *self) -> QCoro::Task<void> {
            ++self->calls;
            co_return;
        }(raw);
    });
    EXPECT_EQ(runTask(start(4)), std::optional<int>(4));
    runTask(startVoid());
    EXPECT_EQ(raw->calls, 2);
    owner.reset();
    EXPECT_EQ(runTask(start(5)), std::nullopt); // ASan: `raw` is never touched
    runTask(startVoid());
}

// A task already running when the owner goes finishes; the token tells the
// coroutine, after its co_await, that it must not touch the owner.
TEST(LifetimeGuard, TokenTakenBeforeASuspensionSeesTheOwnerGoneAfterIt) {
    auto owner = std::make_unique<Owner>();
    Deferred<void> gate;
    auto task = [](Owner *self, Deferred<void> wait) -> QCoro::Task<bool> {
        // Taken before the suspension, because afterwards self may dangle and its guard can no
        // longer be asked.
        const LifetimeToken lifetime = self->lifetime.token();
        const int value = co_await answerAfter(wait, 1);
        if (!lifetime.alive()) co_return false;
        self->calls += value;
        co_return true;
    }(owner.get(), gate);
    // The task is suspended at the gate here, so it resumes with a dangling self and has to leave
    // through the token check.
    owner.reset();
    gate.resolve();
    EXPECT_FALSE(runTask(std::move(task)));
}
