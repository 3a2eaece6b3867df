/*
 * Destroys an ArchiveOutbox while one update is running and another waits behind it. The first is
 * held on an unresolved Deferred; after the destruction the gate opens and both tasks are run to
 * their end, so a queued step that still ran would show in the counter.
 */
#include <gtest/gtest.h>

#include "data/services/history/archive_outbox.h"
#include "history_test_support.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::FakeKeySource;
using test::runTask;

QCoro::Task<std::vector<Json>> keepAfter(Deferred<void> gate, std::vector<Json> entries) {
    co_await gate;
    co_return entries;
}

Json entryJson(const char *id) {
    Json object;
    object["id"] = id;
    return object;
}

QCoro::Task<std::vector<Json>> lateEntries() { co_return std::vector<Json>{entryJson("late")}; }

// Updates queued behind a running one must not run on an outbox that is gone
// by the time their turn comes.
TEST(ArchiveOutbox, UpdatesQueuedBehindARunningOneAreDroppedWhenTheOutboxIsDestroyed) {
    auto keys = std::make_shared<FakeKeySource>();
    auto prefs = std::make_shared<ScopedPrefs>(std::make_shared<StorageScope>(), PreferencesStore::inMemory());
    auto outbox = std::make_unique<ArchiveOutbox>(prefs, keys);
    Deferred<void> gate;
    auto running = outbox->update([gate](std::vector<Json> entries) { return keepAfter(gate, std::move(entries)); });
    int queuedSteps = 0;
    auto queued = outbox->update([&queuedSteps](std::vector<Json>) {
        ++queuedSteps;
        return lateEntries();
    });
    outbox.reset();
    // Must follow the reset: opened earlier, the gate would let the queued update run on a living
    // outbox.
    gate.resolve();
    runTask(std::move(running));
    runTask(std::move(queued));
    EXPECT_EQ(queuedSteps, 0);
    // The running update must not store its result either, although its own step finishes.
    EXPECT_FALSE(prefs->getString(ArchiveOutbox::kPreferenceKey));
}

} // namespace
} // namespace cv
