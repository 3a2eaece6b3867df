/*
 * Feeds PresenceService from its two sources, REST answers of a local HTTP server and topic frames
 * of a fake live connection, and checks which states its streams emit and when. The fixture's
 * listeners append to `seen` and count closings in `closes`. Two kinds of time are in play: the
 * offline delay runs on a manual clock that moves when a test advances it, while waits for HTTP
 * traffic take real time. A test that expects silence therefore has to let both pass.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "data/services/api/api_client.h"
#include "data/services/core/logger.h"
#include "data/services/presence/presence_service.h"
#include "support/live/live_test_connection.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// A session that hands out a token, so requests can go out, and whose refresh reports failure, so
// a rejected request has no second token to try.
class NoSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QStringLiteral("token"); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
};

// One state as a listener saw it, with the application time it arrived at.
struct Seen {
    // Counted from kStartMs, so an expectation reads 4000 and not a full epoch time.
    qint64 atMs;
    PresenceStatus status;
    bool operator==(const Seen &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Seen;
// without it a failed comparison prints raw bytes.
void PrintTo(const Seen &seen, std::ostream *os) {
    *os << "{" << seen.atMs << "ms " << (seen.status.online ? "online" : "offline")
        << " last_seen=" << (seen.status.lastSeen ? seen.status.lastSeen->toIso8601().toStdString() : "none") << "}";
}

// 2026-01-01T00:00:00Z in epoch milliseconds, the moment the frames below give as last_seen. A
// last_seen of 00:00:02Z thus lies at 2000 ms on the scale of Seen::atMs.
constexpr qint64 kStartMs = 1'767'225'600'000;

class PresenceServiceTest : public ::testing::Test {
protected:
    // The manual clock is installed before the client, the connection and the service are built,
    // so they start out on it. The host is set here too, since the server's port is known at run
    // time.
    void SetUp() override {
        Clock::setInstance(clock);
        Logger::resetForTests();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // The handler reads restStatus and restBody when a request arrives, so a test can change
        // them between requests without setting a new handler.
        server.setHandler([this](const TestRequest &, Reply reply) {
            // A held reply leaves the request open, which lets a test put other events between a
            // request and its answer.
            if (holdReplies) {
                held.push_back(reply);
                return;
            }
            reply(TestResponse::json(restStatus, restBody));
        });
        ApiClientHooks hooks;
        hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        hooks.replaceAllRoutes = [](const QString &) {};
        hooks.disconnectPresence = [] {};
        hooks.disconnectLiveConnection = [] {};
        api = std::make_shared<ApiClient>(std::make_shared<NoSession>(), hooks);
        live.open();
        service = std::make_unique<PresenceService>(api, live.service);
    }
    // The fixture's members are destroyed after TearDown has run, so the service is dropped by
    // hand while the manual clock is still installed.
    void TearDown() override {
        service.reset();
        Clock::setInstance(nullptr);
    }

    // Watches `id` and records what its stream emits, once the REST fetch is answered.
    std::shared_ptr<PresenceStream> watchAndRecord(const QString &id, bool user = false) {
        // The server keeps its list of requests for the whole test, so the wait counts from what
        // was there before: a second watch waits for request 2, not for the first one again.
        const int before = int(server.requests().size());
        auto stream = user ? service->watchUser(id) : service->watch(id);
        record(stream);
        waitForRequests(before + 1);
        return stream;
    }
    void record(const std::shared_ptr<PresenceStream> &stream) {
        // The stream is its own context object and the lambda holds no shared pointer to it, so
        // the connection ends with the stream and does not keep it alive.
        QObject::connect(stream.get(), &PresenceStream::changed, stream.get(), [this](const PresenceStatus &status) {
            seen.push_back({clock->nowMs() - kStartMs, status});
        });
        QObject::connect(stream.get(), &PresenceStream::closed, stream.get(), [this] { ++closes; });
    }
    // Waits until `count` REST requests were answered and their results handled.
    void waitForRequests(int count) {
        // The count shows that a request has reached the server, not that the service has handled
        // the answer. The second wait has a condition that stays false, so it lasts its full 50
        // ms, and the manual clock stands still meanwhile.
        ASSERT_TRUE(test::waitUntil([&] { return int(server.requests().size()) >= count; }));
        // Let the answer travel back through the client and the service.
        test::waitUntil([] { return false; }, 50);
    }
    // Gives back whether the frame found a subscription; the unwatch test relies on false for a
    // topic that was left.
    bool frame(const QString &id, const QByteArray &body) {
        return live.deliver(QStringLiteral("/topic/presence/") + id, body);
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStartMs);
    test::TestHttpServer server;
    // With these defaults a watch gets no state from REST, so a test that leaves them alone sees
    // the topic frames and nothing else.
    int restStatus = 404;
    QByteArray restBody = "{}";
    bool holdReplies = false;
    // In order of arrival: held[0] answers the first request, held[1] the second.
    std::vector<Reply> held;
    std::shared_ptr<ApiClient> api;
    test::LiveTestConnection live;
    std::unique_ptr<PresenceService> service;
    std::vector<Seen> seen;
    int closes = 0;
};

// ---- Reading a state ----

TEST(PresenceStatusTest, ReadsTheJsonObject) {
    const auto at = DateTime::parse("2026-03-01T10:00:00Z");
    struct Case {
        const char *json;
        PresenceStatus expected;
    };
    // A missing or null `online` reads as offline. A last_seen that is no readable date, be it a
    // word or a number, gives no time and leaves the rest of the state usable.
    const Case cases[] = {
        {R"({"online":true})", {true, std::nullopt}},
        {R"({})", {false, std::nullopt}},
        {R"({"online":null,"last_seen":null})", {false, std::nullopt}},
        {R"({"online":false,"last_seen":"2026-03-01T10:00:00Z"})", {false, at}},
        {R"({"online":false,"last_seen":"yesterday"})", {false, std::nullopt}},
        {R"({"online":false,"last_seen":1767225600000})", {false, std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PresenceStatus::fromJson(parseJson(c.json)), c.expected) << c.json;
    // A wrong type for `online`, or a body that is no object, throws instead of passing for
    // offline.
    EXPECT_THROW(PresenceStatus::fromJson(parseJson(R"({"online":"yes"})")), JsonTypeError);
    EXPECT_THROW(PresenceStatus::fromJson(parseJson(R"([true])")), JsonTypeError);
}

// ---- The offline delay ----

struct TimingCase {
    // Becomes part of the test's name, so it may hold letters and digits but no spaces or dashes.
    const char *name;
    // Topic frames: time after start, body.
    std::vector<std::pair<qint64, const char *>> frames;
    std::vector<Seen> expected;
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PresenceTimingTest : public PresenceServiceTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(PresenceTimingTest, OfflineArrivesOnlyWithoutANewerStateWithinFourSeconds) {
    watchAndRecord("p1");
    for (const auto &[atMs, body] : GetParam().frames) {
        // Frame times count from the start, so the clock moves by the difference: for frames at
        // 1000 and 4500 the second step is 3500.
        clock->advance(atMs - (clock->nowMs() - kStartMs));
        ASSERT_TRUE(frame("p1", body));
    }
    // Far beyond the four seconds, so an offline state still waiting after the last frame comes
    // out before the comparison.
    clock->advance(20'000);
    EXPECT_EQ(seen, GetParam().expected);
}

const PresenceStatus kOnline{true, std::nullopt};
PresenceStatus offlineSince(const char *iso) { return {false, DateTime::parse(iso)}; }

// An offline state is due 4000 ms after its frame, and a newer state replaces it. In the first
// case it is due at 4000, but online at 3000 cancels it. In the second the frame at 2000 restarts
// the wait, so one state arrives at 2000 + 4000 = 6000 with the later last_seen. In the third the
// new wait starts at 4500 and ends at 8500. Repeated online states each pass through at once.
INSTANTIATE_TEST_SUITE_P(
    Frames, PresenceTimingTest,
    ::testing::Values(
        TimingCase{"OfflineThenOnlineWithinTheDelay",
                   {{0, R"({"online":false,"last_seen":"2026-01-01T00:00:00Z"})"}, {3000, R"({"online":true})"}},
                   {{3000, kOnline}}},
        TimingCase{"TwoOfflinesKeepTheLaterOne",
                   {{0, R"({"online":false,"last_seen":"2026-01-01T00:00:00Z"})"},
                    {2000, R"({"online":false,"last_seen":"2026-01-01T00:00:02Z"})"}},
                   {{6000, offlineSince("2026-01-01T00:00:02Z")}}},
        TimingCase{"OnlineCancelsTheTimerAndALaterOfflineStartsAfresh",
                   {{0, R"({"online":false})"}, {1000, R"({"online":true})"}, {4500, R"({"online":false})"}},
                   {{1000, kOnline}, {8500, {false, std::nullopt}}}},
        TimingCase{
            "OnlineAtOnce", {{0, R"({"online":true})"}, {100, R"({"online":true})"}}, {{0, kOnline}, {100, kOnline}}},
        TimingCase{"FrameWithoutBodyIsIgnored", {{0, ""}}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Watching ----

TEST_F(PresenceServiceTest, WatchTwiceSharesStreamAndTopicButFetchesTwice) {
    restStatus = 200;
    restBody = R"({"online":true})";
    auto first = watchAndRecord("p1");
    auto second = service->watch("p1");
    waitForRequests(2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(live.client().subscribeCount("/topic/presence/p1"), 1);
    EXPECT_EQ(server.countFor("/api/v1/presence/p1"), 2);
    // One listener on the shared stream gets both answers: equal states are not merged. Both carry
    // 0 because the clock has not moved.
    EXPECT_EQ(seen, (std::vector<Seen>{{0, kOnline}, {0, kOnline}}));
}

TEST_F(PresenceServiceTest, WatchUserAsksTheUserAddressAndFollowsTheSameTopicScheme) {
    restStatus = 200;
    restBody = R"({"online":false,"last_seen":"2026-01-01T00:00:00Z"})";
    watchAndRecord("uuid-1", true);
    EXPECT_EQ(server.countFor("/api/v1/presence/user/uuid-1"), 1);
    EXPECT_EQ(live.client().subscribeCount("/topic/presence/uuid-1"), 1);
    // An offline answer from REST waits like one from the topic: it is listed at 4000, not at 0.
    clock->advance(PresenceService::kOfflineDelayMs);
    EXPECT_EQ(seen, (std::vector<Seen>{{4000, offlineSince("2026-01-01T00:00:00Z")}}));
}

TEST_F(PresenceServiceTest, FailedFetchesGiveNothingAndTheTopicStillDelivers) {
    struct Case {
        int status;
        QByteArray body;
        bool logged;
    };
    // The 500 carries a readable body and still gives nothing, so the status decides before the
    // body is looked at. Error statuses leave no log entry of this kind; a 200 that cannot be read
    // as a state does.
    const Case cases[] = {
        {404, "{}", false}, {500, R"({"online":true})", false}, {200, "not json", true}, {200, "[1]", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        restStatus = c.status;
        restBody = c.body;
        // Empties the log for each case, or an entry from an earlier case would satisfy the check
        // of a later one.
        Logger::resetForTests();
        EXPECT_EQ(test::runTask(service->fetch("p1")), std::nullopt);
        EXPECT_EQ(Logger::buffer().join('\n').contains("ERROR] Presence fetch failed for p1"), c.logged);
    }
    watchAndRecord("p1");
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(frame("p1", R"({"online":true})"));
    EXPECT_EQ(seen, (std::vector<Seen>{{0, kOnline}}));
}

TEST_F(PresenceServiceTest, AnUnreachableServerIsLoggedAndGivesNothing) {
    // Redirects a client that SetUp has already built, so the host has to be looked up when the
    // request is made. The connection is expected to fail on this port.
    AppConfig::setHost("127.0.0.1:1");
    EXPECT_EQ(test::runTask(service->fetchUser("u 1/x")), std::nullopt);
    EXPECT_TRUE(Logger::buffer().join('\n').contains("ERROR] Presence fetch failed for u 1/x"));
}

TEST_F(PresenceServiceTest, AnIdIsSentAsOnePathSegment) {
    restStatus = 200;
    restBody = R"({"online":true})";
    // Put into the address as it is, this id would climb a level with `..` and start a query at
    // `?`.
    EXPECT_EQ(test::runTask(service->fetch("a/../b?x")), (PresenceStatus{true, std::nullopt}));
    ASSERT_EQ(server.requests().size(), 1);
    // Still below the presence address, with the id's characters escaped.
    EXPECT_TRUE(server.requests().at(0).path.startsWith("/api/v1/presence/a"))
        << server.requests().at(0).path.toStdString();
    EXPECT_TRUE(server.requests().at(0).query.isEmpty());
}

// ---- Ending ----

TEST_F(PresenceServiceTest, UnwatchClosesCancelsAndUnsubscribes) {
    auto stream = watchAndRecord("p1");
    // Leaves an offline state waiting, due at 4000, so that unwatch has something to cancel.
    ASSERT_TRUE(frame("p1", R"({"online":false})"));
    service->unwatch("p1");
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(live.client().activeSubscriptions("/topic/presence/p1"), 0);
    clock->advance(10'000);
    EXPECT_TRUE(seen.empty()); // the pending offline state died with the stream
    // False means that no subscription took the frame.
    EXPECT_FALSE(frame("p1", R"({"online":true})"));

    // Unwatching again, or an id never watched, does nothing.
    service->unwatch("p1");
    service->unwatch("never");
    EXPECT_EQ(closes, 1);

    // Watching again starts a new stream and subscription.
    auto again = service->watch("p1");
    EXPECT_NE(again, stream);
    EXPECT_FALSE(again->isClosed());
    EXPECT_EQ(live.client().activeSubscriptions("/topic/presence/p1"), 1);
}

TEST_F(PresenceServiceTest, DisconnectStopsEveryWatchedId) {
    auto a = watchAndRecord("a");
    auto b = watchAndRecord("b", true);
    // Stream `a` has an offline state waiting when everything stops; the 10 seconds below would
    // bring it out if its timer had survived.
    ASSERT_TRUE(frame("a", R"({"online":false})"));
    service->disconnect();
    EXPECT_TRUE(a->isClosed());
    EXPECT_TRUE(b->isClosed());
    // Both streams were recorded, and each adds one to the shared counter.
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(service->isWatching("a"));
    EXPECT_FALSE(service->isWatching("b"));
    EXPECT_EQ(live.client().activeSubscriptions("/topic/presence/a"), 0);
    EXPECT_EQ(live.client().activeSubscriptions("/topic/presence/b"), 0);
    clock->advance(10'000);
    EXPECT_TRUE(seen.empty());
}

TEST_F(PresenceServiceTest, AFetchAnsweredAfterUnwatchReachesNoStream) {
    holdReplies = true;
    restStatus = 200;
    restBody = R"({"online":true})";
    auto old = service->watch("p1");
    record(old);
    // The first request has to be in before unwatch; this is what ties held[0] to the old stream
    // and held[1] to the new one.
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    service->unwatch("p1");
    auto fresh = service->watch("p1");
    record(fresh);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 2; }));
    held[0](TestResponse::json(200, R"({"online":true})"));
    // An online state would show without any delay, so 100 ms of real time are enough here and the
    // clock need not move.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(seen.empty()); // the old stream is closed: its answer is dropped
    held[1](TestResponse::json(200, R"({"online":true})"));
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
}

TEST_F(PresenceServiceTest, ARestAnswerOvertakenByATopicFrameIsDropped) {
    holdReplies = true;
    auto stream = service->watch("p1");
    record(stream);
    ASSERT_TRUE(test::waitUntil([&] { return held.size() == 1; }));
    ASSERT_TRUE(frame("p1", R"({"online":true})"));
    // The request went out before the frame came, so its offline answer is older news than the
    // frame.
    held[0](TestResponse::json(200, R"({"online":false,"last_seen":"2026-01-01T00:00:00Z"})"));
    test::waitUntil([] { return false; }, 100);
    // Had the answer been taken, offline would have come out at 4000; moving to 10000 makes its
    // absence count.
    clock->advance(10'000);
    EXPECT_EQ(seen, (std::vector<Seen>{{0, kOnline}})); // the partner stays online
}

} // namespace
} // namespace cv
