/*
 * Runs the diagnostics reporter against a local HTTP server under a manual clock and checks which
 * events it keeps, when it sends them and in what form. Reports enter a queue; advancing the clock
 * triggers a flush, and the server handler stores each request body in batches and answers with
 * the current status. The tests steer the reporter through status and signedIn, which are read at
 * the time of each request or token query. Preferences outlive a reporter, so replacing the
 * reporter plays a restart.
 */
#include <gtest/gtest.h>

#include "data/services/api/fake_api_session.h"
#include "data/services/diagnostics/diagnostics_reporter.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// Answers like a token source: no value stands for signed out, which makes the reporter hold its
// events.
QCoro::Task<std::optional<QString>> tokenWhen(bool signedIn) {
    co_return signedIn ? std::optional<QString>("token") : std::nullopt;
}

class DiagnosticsReporterTest : public ::testing::Test {
protected:
    DiagnosticsReporterTest() {
        Clock::setInstance(clock);
        server.setHandler([this](const TestRequest &request, Reply reply) {
            batches.append(parseJson(request.body));
            reply({status, {}, {}});
        });
    }
    // The reporter is destroyed while the manual clock is still installed; the clock is taken away
    // after that.
    ~DiagnosticsReporterTest() override {
        reporter.reset();
        Clock::setInstance(nullptr);
    }

    // The sources capture the fixture, so a later change of signedIn reaches a reporter that
    // already exists. Each new reporter shares the same preferences and API client.
    std::unique_ptr<DiagnosticsReporter> makeReporter() {
        DiagnosticsReporter::Sources sources;
        sources.accessToken = [this] { return tokenWhen(signedIn); };
        sources.appVersion = []() -> QCoro::Task<std::optional<QString>> { co_return QString("1.0.0 (7)"); };
        return std::make_unique<DiagnosticsReporter>(api, preferences, sources);
    }

    // Numbers the messages from 0, which makes each one distinct and keeps the repeat filter from
    // dropping them.
    void reportMany(int count) {
        for (int i = 0; i < count; ++i)
            reporter->report("uncaught_error", "error", QStringLiteral("boom %1").arg(i));
    }

    // Advances the clock and lets the request (if any) complete.
    void advance(qint64 ms) {
        const auto before = batches.size();
        clock->advance(ms);
        // Ends as soon as a batch arrives. When none is expected the full 300 ms pass, which is
        // the evidence that nothing was sent.
        test::waitUntil([&] { return batches.size() > before; }, 300);
        // The handler appends the batch before it replies, so the reporter needs this extra turn
        // of the event loop to take in the response and update its queue.
        test::waitUntil([] { return false; }, 20);
    }

    // The declaration order matters: api is built from server, and makeReporter() uses api and
    // preferences, so reporter has to come after them.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    test::TestHttpServer server;
    std::shared_ptr<ApiClient> api = test::clientFor(server);
    std::shared_ptr<PreferencesStore> preferences = PreferencesStore::inMemory();
    std::unique_ptr<DiagnosticsReporter> reporter = makeReporter();
    QList<Json> batches;
    int status = 204;
    bool signedIn = true;
};

TEST_F(DiagnosticsReporterTest, RepeatsWithinThirtySecondsAreDropped) {
    for (int i = 0; i < 10; ++i)
        reporter->report("framework_error", "error", "same");
    EXPECT_EQ(reporter->pendingCount(), 1);
    // A different level or type makes a separate event even with the same message, so the ten
    // repeats and these two leave three pending.
    reporter->report("framework_error", "fatal", "same");
    reporter->report("other_type", "error", "same");
    EXPECT_EQ(reporter->pendingCount(), 3);
    signedIn = false; // keep them waiting
    // One second past the thirty-second window, so the same event is accepted again and the count
    // goes from 3 to 4.
    clock->advance(31'000);
    reporter->report("framework_error", "error", "same");
    EXPECT_EQ(reporter->pendingCount(), 4);
}

TEST_F(DiagnosticsReporterTest, EventFormTruncatesAndComposesTheError) {
    // The 5000 characters must arrive cut to 4000. The next two reports show how the error field
    // is composed: error text and stack joined by a line break, or the stack alone.
    reporter->report("uncaught_error", "error", QString(5000, 'x'));
    reporter->report("debug_test", "error", "with error", QString("at main()"), QString("boom"));
    reporter->report("debug_test", "error", "stack only", QString("at main()"));
    advance(DiagnosticsReporter::kFlushDelayMs);
    ASSERT_EQ(batches.size(), 1);
    const Json &batch = batches[0];
    EXPECT_FALSE(batch.contains("app_version")) << "start() was not run";
    EXPECT_EQ(batch["platform"], "windows");
    const Json &events = batch["events"];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["message"].get<std::string>().size(), 4000u);
    EXPECT_FALSE(events[0].contains("error"));
    EXPECT_EQ(events[1]["error"], "Exception: boom\nat main()");
    EXPECT_EQ(events[2]["error"], "at main()");
    QStringList keys;
    for (const auto &[key, value] : events[1].items())
        keys << QString::fromStdString(key);
    // The lists are compared in order, so this fixes the sequence of the fields as well as their
    // names.
    EXPECT_EQ(keys, (QStringList{"level", "event_type", "message", "error", "occurred_at", "log_tail"}));
    // The time is that of the report, not of the sending: the clock has moved on by kFlushDelayMs
    // since then.
    EXPECT_EQ(events[1]["occurred_at"], "2026-01-01T00:00:00.000Z");
}

// The 120 events leave as 50, 50 and 20, one batch for each flush delay. The last event of the
// third batch is number 100 + 19, hence "boom 119". Once the queue is empty the stored copy is
// removed too.
TEST_F(DiagnosticsReporterTest, DrainsInBatchesOfFiftyFiveSecondsApart) {
    test::runTask(reporter->start());
    reportMany(120);
    advance(DiagnosticsReporter::kFlushDelayMs);
    advance(DiagnosticsReporter::kFlushDelayMs);
    advance(DiagnosticsReporter::kFlushDelayMs);
    ASSERT_EQ(batches.size(), 3);
    EXPECT_EQ(batches[0]["events"].size(), 50u);
    EXPECT_EQ(batches[1]["events"].size(), 50u);
    EXPECT_EQ(batches[2]["events"].size(), 20u);
    EXPECT_EQ(batches[0]["app_version"], "1.0.0 (7)");
    EXPECT_EQ(batches[2]["events"][19]["message"], "boom 119");
    EXPECT_EQ(reporter->pendingCount(), 0);
    EXPECT_FALSE(preferences->getString(DiagnosticsReporter::kPendingKey).has_value());
}

TEST_F(DiagnosticsReporterTest, RejectedBatchKeepsEventsAndRetriesAfterAMinute) {
    status = 500;
    reportMany(3);
    advance(DiagnosticsReporter::kFlushDelayMs);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(reporter->pendingCount(), 3);
    // One millisecond short of the retry: still a single request. The next millisecond brings the
    // second, and with status 200 the three events leave the queue.
    advance(DiagnosticsReporter::kRetryDelayMs - 1);
    EXPECT_EQ(batches.size(), 1);
    status = 200;
    advance(1);
    EXPECT_EQ(batches.size(), 2);
    EXPECT_EQ(reporter->pendingCount(), 0);
}

// The limit of 200 drops the oldest: of "boom 0" to "boom 249" the first 50 go, so "boom 50" heads
// the queue, the stored copy and the batch sent after the restart.
TEST_F(DiagnosticsReporterTest, SignedOutKeepsTheNewestTwoHundredAcrossARestart) {
    signedIn = false;
    reportMany(250);
    advance(DiagnosticsReporter::kFlushDelayMs);
    EXPECT_TRUE(batches.isEmpty());
    EXPECT_EQ(reporter->pendingCount(), 200);
    // Gives the reporter time to write the queue to the preferences before they are read.
    test::waitUntil([] { return false; }, 50);
    const auto stored = preferences->getString(DiagnosticsReporter::kPendingKey);
    ASSERT_TRUE(stored.has_value());
    const Json persisted = parseJson(stored->toUtf8());
    ASSERT_EQ(persisted.size(), 200u);
    EXPECT_EQ(persisted[0]["message"], "boom 50");

    reporter = makeReporter();
    test::runTask(reporter->start());
    EXPECT_EQ(reporter->pendingCount(), 200);
    signedIn = true;
    advance(DiagnosticsReporter::kFlushDelayMs);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0]["events"][0]["message"], "boom 50");
}

// Of the four stored elements the number and the string are passed over and the two objects are
// restored. Text that is not JSON at all gives an empty queue instead of a failed start.
TEST_F(DiagnosticsReporterTest, RestoreSkipsWhatIsNotAnEvent) {
    test::runTask(
        preferences->setString(DiagnosticsReporter::kPendingKey, R"([{"message":"a"},3,"x",{"message":"b"}])"));
    reporter = makeReporter();
    test::runTask(reporter->start());
    EXPECT_EQ(reporter->pendingCount(), 2);
    test::runTask(preferences->setString(DiagnosticsReporter::kPendingKey, "not json"));
    reporter = makeReporter();
    test::runTask(reporter->start());
    EXPECT_EQ(reporter->pendingCount(), 0);
}

} // namespace
} // namespace cv
