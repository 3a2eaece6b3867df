/*
 * Runs IdentityService against a TestHttpServer and checks both sides of the exchange: what the
 * service returns or caches, and what it put on the wire. A test sets a canned reply with
 * answer(), runs one service coroutine to its end with test::runTask, then looks at the result and
 * at the recorded requests. The server keeps its requests when the reply changes, so tests with
 * several calls pick theirs by index or take the last. Effects on the chat side are seen through
 * two hooks that count their calls.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "data/services/api/api_error.h"
#include "data/services/api/fake_api_session.h"
#include "data/services/core/logger.h"
#include "data/services/identity/identity_service.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

// Several tests compare these values literally, among them the exact PUT body, which spells out
// the nickname, the gender and the order of the two zemis. Changing a value here means changing
// those expectations too.
Identity sampleIdentity() {
    Identity identity;
    identity.id = "id-1";
    identity.nickname = "Nova";
    identity.gender = "W";
    identity.zemis = {ZemiType::talk, ZemiType::gaming};
    identity.duration = Identity::kLifetime;
    identity.imageUrls = {"http://img/1.jpg"};
    return identity;
}

class IdentityServiceTest : public ::testing::Test {
protected:
    IdentityServiceTest() {
        ChatHistoryHooks chat;
        // This hook returns a task while clearCaches is a plain call, hence the separate coroutine
        // countPurge().
        chat.purgeCachedHistories = [this] { return countPurge(); };
        chat.clearCaches = [this] { ++chatCacheClears; };
        // Built in the constructor body, when the server and the counters the hooks touch already
        // exist. The null argument is the place of the preferences, which these tests do without.
        service = std::make_unique<IdentityService>(test::clientFor(server), nullptr, chat);
    }

    // The bare co_return is what makes this a coroutine; nothing in it waits.
    QCoro::Task<void> countPurge() {
        ++historyPurges;
        co_return;
    }

    // Replaces the reply for every later request, whatever its method or path, so a test that
    // cares about the address must check the recorded request. Status and body are captured by
    // value because the handler runs after this function has returned.
    void answer(int status, QByteArray body = {}) {
        server.setHandler(
            [status, body](const TestRequest &, Reply reply) { reply(TestResponse::json(status, body)); });
    }

    // Writes real image files, since the service has to open them. They live as long as the
    // fixture's temporary directory, and a second call reuses the names from p0.png on.
    QStringList photos(int count) {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i));
            image.save(path);
            paths << path;
        }
        return paths;
    }

    test::TestHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<IdentityService> service;
    int historyPurges = 0;
    int chatCacheClears = 0;
    const QByteArray identityBody = dumpJson(sampleIdentity().toJson());
};

TEST_F(IdentityServiceTest, GetIdentityCachesAndKeepsTheCacheOnNotFound) {
    answer(200, identityBody);
    const auto identity = test::runTask(service->getIdentity());
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->nickname, "Nova");
    EXPECT_EQ(server.requests()[0].path, "/api/v1/identity");
    // A 404 is an answer, not an error: the call returns no identity and does not throw, while the
    // copy cached by the first call stays.
    answer(404);
    EXPECT_FALSE(test::runTask(service->getIdentity()).has_value());
    ASSERT_TRUE(service->cachedIdentity().has_value());
    EXPECT_EQ(service->cachedIdentity()->id, QString("id-1"));
}

// Image addresses may carry signatures in their query: the log keeps only the rest.
TEST_F(IdentityServiceTest, LoggedImageAddressesLoseTheirQuery) {
    Identity signed_ = sampleIdentity();
    signed_.imageUrls = {"https://img.example/1.jpg?sig=secret&exp=1"};
    answer(200, dumpJson(signed_.toJson()));
    QStringList logged;
    // The hook belongs to the whole process and refers to a local list, so it has to be cleared
    // before this test ends.
    Logger::setLogWindowHook([&logged](const QString &line) { logged << line; });
    test::runTask(service->getIdentity());
    Logger::clearLogWindowHook();
    const QString all = logged.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("https://img.example/1.jpg"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("secret"))) << all.toStdString();
}

TEST_F(IdentityServiceTest, GetIdentityRaisesOnOtherStatuses) {
    answer(500);
    try {
        test::runTask(service->getIdentity());
        // FAIL() returns from the test instead of throwing, so a missing error cannot be mistaken
        // for the expected exception.
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "getIdentity failed with status 500");
    }
}

TEST_F(IdentityServiceTest, CreateSendsTheIdentityThenOneJpegPerPhoto) {
    answer(201, identityBody);
    const auto created = test::runTask(service->createIdentity(sampleIdentity(), photos(3), Coordinates{48.5, 9.25}));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(service->cachedIdentity()->id, QString("id-1"));
    const auto &request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    const auto parts = test::parseMultipart(request);
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0].name, "identity");
    EXPECT_EQ(parts[0].contentType, "application/json");
    const Json identity = parseJson(parts[0].body);
    // The second key from the end. The check relies on Json keeping insertion order: the
    // coordinates are appended after the identity's own keys, and sorted keys would put others
    // last.
    const auto last = std::prev(identity.end(), 2);
    EXPECT_EQ(last.key(), "latitude");
    EXPECT_EQ(std::next(last).key(), "longitude");
    EXPECT_EQ(identity["longitude"], 9.25);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(parts[i].name, "files");
        // Part 0 is the identity, so file numbers lag by one: part 1 is photo_0.jpg and part 3 is
        // photo_2.jpg.
        EXPECT_EQ(parts[i].fileName, QByteArray("photo_") + QByteArray::number(i - 1) + ".jpg");
        // photos() wrote PNG files, so a JPEG start shows that the service encoded them anew.
        EXPECT_TRUE(parts[i].body.startsWith("\xFF\xD8")) << "JPEG";
    }
}

TEST_F(IdentityServiceTest, UpdateSendsOnlyTheEditableKeysAndAcceptsOnly200) {
    // The status that createIdentity accepts counts as a failure here. The request was still sent,
    // so its body can be checked below.
    answer(201, identityBody);
    EXPECT_FALSE(test::runTask(service->updateIdentity(sampleIdentity(), {"http://img/1.jpg", "__new__"}, photos(1)))
                     .has_value());
    const auto parts = test::parseMultipart(server.requests().at(0));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(server.requests().at(0).method, "PUT");
    // Compared byte for byte, so key order matters as well. The sample's id, duration and image
    // addresses are set but not sent, and the optional keys are absent because nothing gave them a
    // value.
    EXPECT_EQ(parts[0].body, R"({"nickname":"Nova","gender":"W","zemis":["talk","gaming"],"share_location":false,)"
                             R"("ghost_mode":false,"image_order":["http://img/1.jpg","__new__"]})");
    answer(200, identityBody);
    Identity aged = sampleIdentity();
    aged.age = 30;
    aged.customColor = "#112233";
    EXPECT_TRUE(test::runTask(service->updateIdentity(aged, {}, {}, Coordinates{1, 2})).has_value());
    const Json sent = parseJson(test::parseMultipart(server.requests().at(1))[0].body);
    QStringList keys;
    for (const auto &[key, value] : sent.items())
        keys << QString::fromStdString(key);
    // The optional keys follow the fixed six in this order: coordinates, colour, age.
    EXPECT_EQ(keys, (QStringList{"nickname", "gender", "zemis", "share_location", "ghost_mode", "image_order",
                                 "latitude", "longitude", "custom_color", "age"}));
}

TEST_F(IdentityServiceTest, CreateFailures) {
    answer(400, R"({"status":400,"message":"Nickname taken"})");
    try {
        test::runTask(service->createIdentity(sampleIdentity(), {}));
        FAIL() << "no error";
    } catch (const ApiError &error) {
        EXPECT_EQ(error.message(), "Nickname taken");
    }
    // Unlike the 400 with a readable message, a 500 with a plain text body gives an empty result
    // and no exception.
    answer(500, "oops");
    EXPECT_FALSE(test::runTask(service->createIdentity(sampleIdentity(), {})).has_value());
    const auto closed = std::make_unique<test::TestHttpServer>();
    IdentityService offline(test::clientFor(*closed), nullptr);
    // Nothing is expected to listen on this port, so the connection itself fails. That raises
    // ApiUnavailable, where a bad status would give an empty result.
    AppConfig::setHost(QStringLiteral("127.0.0.1:1"));
    EXPECT_THROW(test::runTask(offline.createIdentity(sampleIdentity(), {})), ApiUnavailable);
}

TEST_F(IdentityServiceTest, PurgeForgetsTheIdentityAndTheCachedHistories) {
    answer(200, identityBody);
    test::runTask(service->getIdentity());
    answer(500);
    EXPECT_FALSE(test::runTask(service->purgeIdentity()));
    EXPECT_TRUE(service->cachedIdentity().has_value());
    answer(204);
    EXPECT_TRUE(test::runTask(service->purgeIdentity()));
    EXPECT_FALSE(service->cachedIdentity().has_value());
    // One purge for two calls: the refused attempt left the histories alone as well as the
    // identity.
    EXPECT_EQ(historyPurges, 1);
    EXPECT_EQ(server.requests().last().method, "DELETE");
}

struct StatusCase {
    int status;
    bool accepted;
};

TEST_F(IdentityServiceTest, BlockUnblockAndPhotoWithdrawalCountOnly204) {
    // Even 200 counts as a refusal. One reply serves the three calls of a round.
    for (const auto &c : {StatusCase{204, true}, StatusCase{200, false}, StatusCase{404, false}}) {
        answer(c.status);
        EXPECT_EQ(test::runTask(service->blockUser("a/b")), c.accepted) << c.status;
        EXPECT_EQ(server.requests().last().method, "POST");
        // The raw target is checked because the slash in the id must stay escaped; unescaped, it
        // would split the id into two path segments.
        EXPECT_EQ(server.requests().last().target, "/api/v1/users/a%2Fb/block");
        EXPECT_EQ(test::runTask(service->unblockUser("x")), c.accepted) << c.status;
        EXPECT_EQ(server.requests().last().method, "DELETE");
        EXPECT_EQ(test::runTask(service->cancelPendingPhoto("r1")), c.accepted) << c.status;
        EXPECT_EQ(server.requests().last().path, "/api/v1/photo-reviews/r1");
    }
}

TEST_F(IdentityServiceTest, LikeStatusReadsStrictlyAndFallsBackToNeither) {
    // Expected pairs are {by me, by partner}. A missing key reads as false, but a value of the
    // wrong type, such as "yes", is not converted to true.
    const std::pair<QByteArray, MatchLikeStatus> cases[] = {
        {R"({"liked_by_me":true})", {true, false}},
        {R"({"liked_by_me":false,"liked_by_partner":true})", {false, true}},
        {"not json", {false, false}},
        {R"({"liked_by_me":"yes"})", {false, false}},
    };
    for (const auto &[body, expected] : cases) {
        answer(200, body);
        EXPECT_EQ(test::runTask(service->getMatchLikeStatus("p-1")), expected) << body.constData();
    }
    EXPECT_EQ(server.requests().last().path, "/api/v1/identity/like-status/p-1");
}

TEST_F(IdentityServiceTest, RouletteMatchAndLikes) {
    // 204 means that no partner was found, which is an empty result and not an error.
    answer(204);
    EXPECT_FALSE(test::runTask(service->findRouletteMatch()).has_value());
    answer(200, identityBody);
    EXPECT_EQ(test::runTask(service->findRouletteMatch())->nickname, "Nova");
    const QByteArray like = "{\"sender\":" + identityBody + ",\"timestamp\":\"2026-01-01T00:00:00Z\"}";
    // The same like twice gives two entries: the list is not freed of duplicates.
    answer(200, "[" + like + "," + like + "]");
    EXPECT_EQ(test::runTask(service->getLikes()).size(), 2);
    answer(200, "[" + like + ",{\"sender\":5}]");
    EXPECT_TRUE(test::runTask(service->getLikes()).isEmpty()) << "one bad item fails the list";
}

TEST_F(IdentityServiceTest, BlockedUsersAndClearCaches) {
    // A null image list reads as an empty one, whereas the missing identity_uuid further down
    // makes the reply unreadable.
    answer(200, R"([{"identity_uuid":"b1","nickname":"Ash","image_urls":null}])");
    const auto blocked = test::runTask(service->getBlockedUsers());
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(blocked[0].identityUuid, "b1");
    EXPECT_TRUE(blocked[0].imageUrls.isEmpty());
    answer(200, R"([{"nickname":"Ash"}])");
    // getBlockedUsers turns an unreadable reply into an empty list; loadBlockedUsers, given the
    // same body below, returns no value.
    EXPECT_TRUE(test::runTask(service->getBlockedUsers()).isEmpty());
    // The screen tells a list it could not read from an empty one.
    answer(200, R"([{"nickname":"Ash"}])");
    EXPECT_FALSE(test::runTask(service->loadBlockedUsers()).has_value());
    answer(500);
    EXPECT_FALSE(test::runTask(service->loadBlockedUsers()).has_value());
    answer(200, "[]");
    const std::optional<QList<BlockedUser>> none = test::runTask(service->loadBlockedUsers());
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
    answer(200, identityBody);
    test::runTask(service->getIdentity());
    // Drops the cached identity and passes the call on to the chat caches through the hook.
    service->clearCaches();
    EXPECT_FALSE(service->cachedIdentity().has_value());
    EXPECT_EQ(chatCacheClears, 1);
}

} // namespace
} // namespace cv
