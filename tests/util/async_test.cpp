/*
 * Tests coroutine helpers for one-shot gates, shared runs, ordered runs, timeouts, background work
 * and detached tasks. The tests start a coroutine, which runs at once up to its first suspension,
 * check what has happened so far, then open a Deferred gate or advance a manual clock and check
 * again. Gates are passed by value, yet resolving the test's own object wakes the coroutine, so
 * copies share one state. Checks right after resolve() rely on waiters being resumed before that
 * call returns.
 */
#include <gtest/gtest.h>

#include "support/task_runner.h"
#include "util/async.h"

using namespace cv;
using cv::test::runTask;

namespace {

// Installs a fresh ManualClock as the process-wide clock for each test and removes it afterwards.
// The fixture keeps its own pointer so that a test can advance the same clock that delay() and
// withTimeout() run on.
class ManualClockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>();
        Clock::setInstance(clock);
    }
    void TearDown() override { Clock::setInstance(nullptr); }
    std::shared_ptr<ManualClock> clock;
};

// The gate is a by-value parameter so that it lives in the coroutine frame for as long as the task
// is suspended.
QCoro::Task<int> valueAfter(Deferred<void> gate, int value) {
    co_await gate;
    co_return value;
}

QCoro::Task<void> failAfter(Deferred<void> gate) {
    co_await gate;
    throw std::runtime_error("boom");
}

} // namespace

TEST(Deferred, WaitersResumeWithTheValueAndLateWaitersGetItAtOnce) {
    Deferred<int> deferred;
    int seen = 0;
    // Captures nothing on purpose: a coroutine lambda's captures live in the closure object, not
    // in the coroutine frame, so state that is needed after a suspension goes in as parameters.
    auto waiter = [](Deferred<int> d, int *out) -> QCoro::Task<void> { *out = co_await d; };
    waiter(deferred, &seen);
    EXPECT_EQ(seen, 0);
    deferred.resolve(7);
    EXPECT_EQ(seen, 7);
    deferred.resolve(9); // ignored: already settled
    EXPECT_EQ(runTask([](Deferred<int> d) -> QCoro::Task<int> { co_return co_await d; }(deferred)), 7);
}

TEST(SingleFlight, ConcurrentCallersShareOneRun) {
    SingleFlight<int> flight;
    Deferred<void> gate;
    int runs = 0;
    // A plain function, not a coroutine: the count rises at the moment of the call, and the
    // captured references are not needed once valueAfter() has copied the gate.
    auto op = [&]() -> QCoro::Task<int> {
        ++runs;
        return valueAfter(gate, 42);
    };
    std::vector<int> results;
    auto caller = [](SingleFlight<int> *f, std::function<QCoro::Task<int>()> operation,
                     std::vector<int> *out) -> QCoro::Task<void> {
        out->push_back(co_await f->run(std::move(operation)));
    };
    caller(&flight, op, &results);
    caller(&flight, op, &results);
    caller(&flight, op, &results);
    EXPECT_TRUE(flight.isRunning());
    gate.resolve();
    // The second and third calls came while the first was suspended at the gate, so they joined it
    // and their operations were never called.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(results, (std::vector<int>{42, 42, 42}));
    EXPECT_FALSE(flight.isRunning());
    // A later call starts a new run.
    Deferred<void> open;
    // Already resolved, so the second run does not have to wait for anyone.
    open.resolve();
    EXPECT_EQ(runTask(flight.run([&]() -> QCoro::Task<int> {
                  ++runs;
                  return valueAfter(open, 5);
              })),
              5);
    EXPECT_EQ(runs, 2);
}

TEST(SingleFlight, FailureReachesEveryWaiterAndClearsTheFlight) {
    SingleFlight<void> flight;
    Deferred<void> gate;
    int failures = 0;
    auto op = [&] { return failAfter(gate); };
    auto caller = [](SingleFlight<void> *f, std::function<QCoro::Task<void>()> operation,
                     int *count) -> QCoro::Task<void> {
        try {
            co_await f->run(std::move(operation));
        } catch (const std::runtime_error &) {
            ++*count;
        }
    };
    caller(&flight, op, &failures);
    caller(&flight, op, &failures);
    gate.resolve();
    // Each caller catches for itself, so 2 means that the one failure was rethrown in both with
    // its type intact.
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(flight.isRunning());
}

TEST(SerialChain, RunsInCallOrderAndAFailureDoesNotBreakTheChain) {
    SerialChain chain;
    QStringList log;
    Deferred<void> firstGate;
    auto first = chain.run<void>([&] {
        return [](QStringList *out, Deferred<void> gate) -> QCoro::Task<void> {
            *out << "first-start";
            co_await gate;
            *out << "first-end";
            throw std::runtime_error("first failed");
        }(&log, firstGate);
    });
    auto second = chain.run<int>([&] {
        return [](QStringList *out) -> QCoro::Task<int> {
            *out << "second";
            co_return 2;
        }(&log);
    });
    EXPECT_EQ(log, (QStringList{"first-start"}));
    // The count covers the suspended first run as well as the queued second one, 1 + 1.
    EXPECT_EQ(chain.pending(), 2);
    firstGate.resolve();
    // The error surfaces in the first caller's task alone; the second still yields its value.
    EXPECT_THROW(runTask(std::move(first)), std::runtime_error);
    EXPECT_EQ(runTask(std::move(second)), 2);
    EXPECT_EQ(log, (QStringList{"first-start", "first-end", "second"}));
    EXPECT_EQ(chain.pending(), 0);
}

TEST(KeyedChains, KeysRunIndependentlyAndIdleChainsAreForgotten) {
    KeyedChains chains;
    Deferred<void> gateA;
    QStringList log;
    auto a = chains.run<void>("a", [&] {
        return [](Deferred<void> gate, QStringList *out) -> QCoro::Task<void> {
            co_await gate;
            *out << "a";
        }(gateA, &log);
    });
    auto b = chains.run<void>("b", [&] {
        return [](QStringList *out) -> QCoro::Task<void> {
            *out << "b";
            co_return;
        }(&log);
    });
    // Key "b" finished although "a" started earlier and is still waiting at its gate.
    EXPECT_EQ(log, (QStringList{"b"}));
    EXPECT_FALSE(chains.hasChain("b"));
    EXPECT_TRUE(chains.hasChain("a"));
    gateA.resolve();
    EXPECT_EQ(log, (QStringList{"b", "a"}));
    EXPECT_FALSE(chains.hasChain("a"));
}

TEST_F(ManualClockFixture, DelayAndTimeoutFollowTheManualClock) {
    bool delayed = false;
    [](bool *done) -> QCoro::Task<void> {
        co_await delay(1000);
        *done = true;
    }(&delayed);
    // The delay is due at exactly 1000 ms: nothing happens at 999, and the one further millisecond
    // fires it.
    clock->advance(999);
    EXPECT_FALSE(delayed);
    clock->advance(1);
    EXPECT_TRUE(delayed);

    Deferred<void> never;
    bool timedOut = false;
    [](Deferred<void> gate, bool *out) -> QCoro::Task<void> {
        try {
            co_await withTimeout(valueAfter(gate, 1), 500, "late");
        } catch (const TimeoutError &e) {
            *out = std::string(e.what()) == "late";
        }
    }(never, &timedOut);
    clock->advance(500);
    EXPECT_TRUE(timedOut);
    // The abandoned operation finishes later; its outcome is discarded.
    never.resolve();

    Deferred<void> quick;
    int value = 0;
    [](Deferred<void> gate, int *out) -> QCoro::Task<void> {
        *out = co_await withTimeout(valueAfter(gate, 3), 500);
    }(quick, &value);
    quick.resolve();
    EXPECT_EQ(value, 3);
    // The value arrived before the 500 ms limit, so the timeout's timer must be gone too, not left
    // to fire later.
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

TEST(RunInBackground, ReturnsTheResultOrRaisesTheWorkersError) {
    EXPECT_EQ(runTask(runInBackground([](int a, int b) { return a * b; }, 6, 7)), 42);
    // The worker throws std::runtime_error, but the awaiting side sees BackgroundError.
    EXPECT_THROW(runTask(runInBackground([](int) -> int { throw std::runtime_error("bad"); }, 1)), BackgroundError);
}

TEST(StartDetached, FailureIsReportedWithItsName) {
    QString reported;
    // The handler writes to a local variable by reference, so it has to be removed before the test
    // returns.
    setDetachedFailureHandler([&](const QString &what, const QString &error) { reported = what + ": " + error; });
    startDetached(
        [](const char *error) -> QCoro::Task<void> {
            if (error) throw std::runtime_error(error);
            // Makes the lambda a coroutine, so that the throw is stored in the task instead of
            // leaving the call before startDetached() is entered.
            co_return;
        }("went wrong"),
        "Sync");
    EXPECT_EQ(reported, "Sync: went wrong");
    setDetachedFailureHandler(nullptr);
}
