/*
 * Runs SafeSpaceService against a local HTTP test server and checks both what it sends and how it
 * treats the answers. answer() fixes the reply, runTask carries a service call to its end, and the
 * server's request list and cachedMatches() then show the effect. The rule behind these tests is
 * that a failed or unreadable answer gives an empty or false result instead of an exception and
 * leaves the cached matches as they were.
 */
#include <gtest/gtest.h>

#include "data/services/api/fake_api_session.h"
#include "data/services/safespace/safe_space_service.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// The id is inserted without escaping, so it must not contain quotes or backslashes. The unread
// count is fixed at 2, which the first test reads back.
QByteArray matchJson(const char *uuid) {
    return QByteArray(R"({"partner_uuid":")") + uuid +
           R"(","partner_nickname":"N","matched_at":"2026-03-01T10:00:00Z","unread_count":2})";
}

class SafeSpaceServiceTest : public ::testing::Test {
protected:
    void answer(int status, QByteArray body = {}) {
        // The handler stays in force for all later requests until the next call, so it captures
        // status and body by value.
        server.setHandler(
            [status, body](const TestRequest &, Reply reply) { reply(TestResponse::json(status, body)); });
    }
    QStringList cachedUuids() const {
        QStringList uuids;
        // No cache and an empty cache both give an empty list here; tests that must tell them
        // apart ask cachedMatches() directly.
        if (service.cachedMatches())
            for (const auto &match : *service.cachedMatches())
                uuids << match.partnerUuid;
        return uuids;
    }

    // Declared before `service`, whose client is made from it: members are constructed in this
    // order and destroyed in reverse.
    test::TestHttpServer server;
    SafeSpaceService service{test::clientFor(server)};
};

TEST_F(SafeSpaceServiceTest, MatchesAreCachedOnlyFromASuccessfulReadableAnswer) {
    EXPECT_FALSE(service.cachedMatches().has_value());
    answer(200, "[" + matchJson("a") + "," + matchJson("b") + "]");
    const auto matches = test::runTask(service.getMatches());
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[1].unreadCount, 2);
    EXPECT_EQ(server.requests().last().path, "/api/v1/safespace/matches");
    EXPECT_EQ(cachedUuids(), (QStringList{"a", "b"}));

    struct Case {
        const char *name;
        int status;
        QByteArray body;
    };
    // Each answer must give an empty result yet leave "a" and "b" in the cache. The 500 case
    // carries a valid "[]" body, so only its status keeps it from emptying the cache.
    for (const Case &c :
         {Case{"server error", 500, "[]"}, Case{"match without matched_at", 200, R"([{"partner_uuid":"c"}])"},
          Case{"not an array", 200, R"({"partner_uuid":"c"})"}, Case{"item not an object", 200, "[1]"},
          Case{"not JSON", 200, "<html>"}}) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        EXPECT_TRUE(test::runTask(service.getMatches()).isEmpty());
        EXPECT_EQ(cachedUuids(), (QStringList{"a", "b"}));
    }
    // The result is empty again, but this time from a good answer, so the cache is replaced. It is
    // now present and empty, unlike the unset cache at the start of the test.
    answer(200, "[]");
    EXPECT_TRUE(test::runTask(service.getMatches()).isEmpty());
    ASSERT_TRUE(service.cachedMatches().has_value());
    EXPECT_TRUE(service.cachedMatches()->isEmpty());
}

TEST_F(SafeSpaceServiceTest, MessagesKeepServerOrderAndEncodeSinceAsUtc) {
    // The later message stands first and must stay first, so nothing sorts by time. The second has
    // a number as its id, which is read as the text "7".
    answer(200, R"([{"id":"m2","timestamp":"2026-03-07T11:00:01Z"},{"id":7,"timestamp":"2026-03-07T10:00:00Z"}])");
    const auto messages = test::runTask(service.getMessages("partner/1"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].id, "m2");
    EXPECT_EQ(messages[1].id, "7");
    // The slash in the id goes out as %2F, so it cannot split the path into a further segment.
    EXPECT_EQ(server.requests().last().target, "/api/v1/safespace/messages/partner%2F1");

    const DateTime since =
        DateTime::fromMs(QDateTime::fromString("2026-03-07T11:00:00Z", Qt::ISODate).toMSecsSinceEpoch(), true);
    test::runTask(service.getMessages("p", since));
    // The time is written with milliseconds and its colons are encoded, so 11:00:00 becomes
    // 11%3A00%3A00.000Z.
    EXPECT_EQ(server.requests().last().target, "/api/v1/safespace/messages/p?since=2026-03-07T11%3A00%3A00.000Z");
    // A local time goes out as the same instant in UTC.
    test::runTask(service.getMessages("p", since.toLocal()));
    EXPECT_EQ(server.requests().last().target, "/api/v1/safespace/messages/p?since=2026-03-07T11%3A00%3A00.000Z");

    // A failed status with a valid body, an item without a timestamp and an object in place of a
    // list all give no messages.
    for (const auto &[status, body] : {std::pair<int, QByteArray>{404, "[]"}, {200, R"([{"id":"x"}])"}, {200, "{}"}}) {
        answer(status, body);
        EXPECT_TRUE(test::runTask(service.getMessages("p")).isEmpty()) << body.toStdString();
    }
}

TEST_F(SafeSpaceServiceTest, MarksSendAnEmptyPutAndIgnoreTheAnswer) {
    // Neither the status nor the body is usable, so both calls finishing normally shows that the
    // answer plays no part.
    answer(500, "oops");
    test::runTask(service.markRead("u 1"));
    test::runTask(service.markRevealSeen("u2"));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].method, "PUT");
    EXPECT_EQ(server.requests()[0].target, "/api/v1/safespace/read/u%201");
    EXPECT_TRUE(server.requests()[0].body.isEmpty());
    EXPECT_EQ(server.requests()[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(server.requests()[1].target, "/api/v1/safespace/reveal/u2");
}

TEST_F(SafeSpaceServiceTest, MarkWhileOfflineCompletes) {
    // Held by pointer so that it can be destroyed while the service aimed at its address lives on.
    auto offline = std::make_unique<test::TestHttpServer>();
    SafeSpaceService unreachable(test::clientFor(*offline));
    offline.reset(); // nothing listens on that port any more
    EXPECT_NO_THROW(test::runTask(unreachable.markRead("u")));
    EXPECT_NO_THROW(test::runTask(unreachable.markRevealSeen("u")));
    EXPECT_TRUE(test::runTask(unreachable.getMatches()).isEmpty());
    EXPECT_FALSE(test::runTask(unreachable.deleteMatch("u")));
}

TEST_F(SafeSpaceServiceTest, OnlyANoContentAnswerRemovesTheMatch) {
    answer(200, "[" + matchJson("a") + "," + matchJson("b") + "]");
    test::runTask(service.getMatches());

    // A 200 does not count as a deletion, so the call answers false and the match stays cached.
    answer(200, "{}");
    EXPECT_FALSE(test::runTask(service.deleteMatch("a")));
    EXPECT_EQ(cachedUuids(), (QStringList{"a", "b"}));
    answer(404);
    EXPECT_FALSE(test::runTask(service.deleteMatch("a")));

    answer(204);
    EXPECT_TRUE(test::runTask(service.deleteMatch("a")));
    EXPECT_EQ(server.requests().last().method, "DELETE");
    EXPECT_EQ(server.requests().last().path, "/api/v1/safespace/matches/a");
    EXPECT_EQ(cachedUuids(), QStringList{"b"});

    // Before any list was read there is no cache to change.
    SafeSpaceService fresh(test::clientFor(server));
    // The 204 answer is still in force, so the deletion succeeds. It must not create a cache,
    // since an empty one would look like a list that had been read.
    EXPECT_TRUE(test::runTask(fresh.deleteMatch("b")));
    EXPECT_FALSE(fresh.cachedMatches().has_value());
}

} // namespace
} // namespace cv
