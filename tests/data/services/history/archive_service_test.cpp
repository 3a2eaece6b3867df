/*
 * Runs ArchiveService against a local HTTP server whose answers come from FakeArchive, a small
 * in-memory copy of the archive endpoints. Uploads that fail land in a sealed outbox in the
 * account's preferences, and a later flush or non-empty upload sends them. Tests set the fake's
 * switches before a call and afterwards compare both sides: what the server stored and what the
 * outbox still holds. The other tests cover reading, paging, deleted ids, and the calls that
 * change or remove archived messages. The fixture's key source, preferences and scope are shared
 * with the service, so changing them mid-test changes what it sees.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>
#include <map>

#include "config/app_config.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/archive_urls.h"
#include "data/services/history/database_key_cipher.h"
#include "history_test_support.h"
#include "support/task_runner.h"
#include "support/test_http_server.h"

namespace cv {
namespace {

using test::FakeKeySource;
using test::keyOf;
using test::LogWatch;
using test::Reply;
using test::runTask;
using test::TestRequest;
using test::TestResponse;

// Hands out one fixed token, which the upload test finds again as "Bearer token". A refresh
// answers failed, so a test cannot end up with another token.
class SignedInSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QStringLiteral("token"); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
};

// The archive endpoints of the backend, kept in memory.
struct FakeArchive {
    // Stored wire entries by conversation, in upload order.
    std::map<QString, std::vector<Json>> conversations;
    // Answers 503 to whatever arrives, before anything is stored.
    bool down = false;
    // Uploads for these conversation keys get a 500 while other keys go through, which lets one
    // flush succeed in part.
    QSet<QString> failingConversations;
    // When set, replaces the stored entries as the answer to every page request.
    std::optional<TestResponse> pageAnswer;

    void handle(const TestRequest &request, Reply reply) {
        const QString prefix = QStringLiteral("/api/v1/archive");
        if (down) return reply({503, {}, {}});
        if (request.method == "POST" && request.path == prefix) {
            const Json body = parseJson(request.body);
            const QString key = json::string(body, "conversation_key");
            // Refused before the loop below, so a failed upload leaves none of its entries behind.
            if (failingConversations.contains(key)) return reply({500, {}, {}});
            for (const Json &entry : body["entries"])
                conversations[key].push_back(entry);
            return reply(TestResponse::json(201, "{}"));
        }
        if (request.method == "GET" && !request.path.endsWith("/deleted")) {
            if (pageAnswer) return reply(*pageAnswer);
            const QString key = request.path.mid(prefix.size() + 1);
            // An unknown key is created here with no entries, so the answer is an empty list with
            // status 200, not a 404.
            const auto &entries = conversations[key];
            const int page = request.query.queryItemValue("page").toInt();
            const int size = request.query.hasQueryItem("size") ? request.query.queryItemValue("size").toInt() : 20;
            Json array = Json::array();
            // With 450 entries and size 200, page 2 runs from 400 up to min(600, 450) and gives 50
            // entries; page 3 would start at 600 and give none.
            for (int i = page * size; i < std::min<int>((page + 1) * size, int(entries.size())); ++i)
                array.push_back(entries[i]);
            return reply(TestResponse::json(200, dumpJson(array)));
        }
        reply({404, {}, {}});
    }
};

Json storeJson(const QString &id) {
    Json object;
    object["id"] = id;
    object["text"] = "text " + id;
    return object;
}

// Every entry gets the same timestamp, so order checks rest on the order of uploading and not on
// time.
ArchiveEntry entry(const QString &id) { return {id, storeJson(id), DateTime::fromMs(1'700'000'000'000, true)}; }

std::vector<ArchiveEntry> entries(const QStringList &ids) {
    std::vector<ArchiveEntry> out;
    for (const QString &id : ids)
        out.push_back(entry(id));
    return out;
}

class ArchiveServiceTest : public ::testing::Test {
protected:
    ArchiveServiceTest() {
        // AppConfig's host is global, and the ArchiveUrls test sets another one, so each fixture
        // points it at its own server's port.
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        server.setHandler([this](const TestRequest &request, Reply reply) { archive.handle(request, reply); });
        ApiClientHooks hooks;
        hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
        hooks.replaceAllRoutes = [](const QString &) {};
        hooks.disconnectPresence = [] {};
        hooks.disconnectLiveConnection = [] {};
        api = std::make_shared<ApiClient>(std::make_shared<SignedInSession>(), hooks);
        // Preferences are kept per token, so the scope needs an account before the service first
        // touches the outbox.
        scope->setToken("user-a");
        service = std::make_unique<ArchiveService>(api, keys, prefs);
    }

    // The decrypted outbox entries of the active account.
    std::vector<Json> outbox() const {
        // Reads the preference and opens it with the key directly, without going through the
        // service. A missing outbox and one that this key cannot open both give an empty list;
        // tests that must tell them apart look at the preference itself.
        const auto stored = prefs->getString(ArchiveOutbox::kPreferenceKey);
        if (!stored) return {};
        const auto plain = database_cipher::open(keys->key, *stored);
        if (!plain) return {};
        const Json array = parseJson(*plain);
        return {array.begin(), array.end()};
    }
    QStringList outboxIds() const {
        QStringList ids;
        for (const Json &stored : outbox())
            ids << json::string(stored, "message_id");
        return ids;
    }
    // Message ids stored on the server for a conversation.
    QStringList archivedIds(const QString &key) {
        // Looking up a conversation here creates it in the fake, so tests that want to know
        // whether it exists ask count() first.
        QStringList ids;
        for (const Json &wire : archive.conversations[key])
            ids << json::string(wire, "message_id");
        return ids;
    }
    std::vector<TestRequest> requestsWith(const QByteArray &method) const {
        // Covers all requests since the server started, failed ones included. Tests that need
        // those of a single step note the size before it and subtract.
        std::vector<TestRequest> out;
        for (const auto &request : server.requests())
            if (request.method == method) out.push_back(request);
        return out;
    }
    // Stores `count` sealed messages on the server, ids "0".."count-1".
    void seedConversation(const QString &key, int count) {
        // Appends to what is there, so a test that seeds the same key repeatedly has to clear the
        // fake first.
        auto &stored = archive.conversations[key];
        for (int i = 0; i < count; ++i) {
            Json wire;
            wire["message_id"] = QString::number(i);
            wire["ciphertext"] = database_cipher::seal(keys->key, dumpJson(storeJson(QString::number(i))));
            stored.push_back(wire);
        }
    }

    // Declared before the server, whose handler uses it, so that it is destroyed after the server.
    FakeArchive archive;
    test::TestHttpServer server;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<FakeKeySource> keys = std::make_shared<FakeKeySource>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    // Built from scope, so it must stay declared after it.
    std::shared_ptr<ScopedPrefs> prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
    std::unique_ptr<ArchiveService> service;
};

TEST(ArchiveUrls, PercentEncodeKeyAndIdAndOrderTheQuery) {
    AppConfig::setHost(QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(archive_urls::archive().toString(), "http://127.0.0.1:8080/api/v1/archive");
    // The slash in the key has to become %2F, or the key would split into two path segments; a
    // bare question mark in the id would start the query. toEncoded is compared because toString
    // may show escapes decoded.
    EXPECT_EQ(archive_urls::message("safespace_a/b c", "id?1").toEncoded(),
              "http://127.0.0.1:8080/api/v1/archive/safespace_a%2Fb%20c/id%3F1");
    EXPECT_EQ(archive_urls::deleted("roulette_7").toEncoded(),
              "http://127.0.0.1:8080/api/v1/archive/roulette_7/deleted");
    EXPECT_EQ(archive_urls::page("k", 2, 200).toEncoded(), "http://127.0.0.1:8080/api/v1/archive/k?page=2&size=200");
    // A value that is not given leaves its parameter out; with neither, the address has no
    // question mark at all.
    EXPECT_EQ(archive_urls::page("k", std::nullopt, 1).toEncoded(), "http://127.0.0.1:8080/api/v1/archive/k?size=1");
    EXPECT_EQ(archive_urls::page("k", std::nullopt, std::nullopt).toEncoded(),
              "http://127.0.0.1:8080/api/v1/archive/k");
}

TEST(ArchiveTimestamp, IsTheSameInstantInUtc) {
    // Made as local time, yet it has to come out in UTC with a Z whatever the machine's zone.
    // Milliseconds give three decimals, microseconds give six, as the next check shows.
    const DateTime local = DateTime::fromMs(1'700'000'000'123, false);
    EXPECT_EQ(archiveTimestamp(local), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(archiveTimestamp(DateTime::fromMicros(1'700'000'000'123'456, true)), "2023-11-14T22:13:20.123456Z");
}

TEST_F(ArchiveServiceTest, UploadPostsSealedEntriesInWireOrder) {
    ArchiveEntry local = entry("m1");
    local.timestamp = DateTime::fromMs(1'700'000'000'123, false);
    runTask(service->upload("roulette_7", {local}));

    const auto posts = requestsWith("POST");
    ASSERT_EQ(posts.size(), 1u);
    const Json body = parseJson(posts[0].body);
    EXPECT_EQ(body.begin().key(), "conversation_key");
    EXPECT_EQ(body["conversation_key"], "roulette_7");
    const Json &wire = body["entries"][0];
    // The wire order is not alphabetical, since a sorted object would put ciphertext before
    // message_id. The check therefore also fails if Json stops keeping insertion order.
    std::vector<std::string> keysInOrder;
    for (auto it = wire.begin(); it != wire.end(); ++it)
        keysInOrder.push_back(it.key());
    EXPECT_EQ(keysInOrder, (std::vector<std::string>{"message_id", "ciphertext", "timestamp"}));
    EXPECT_EQ(wire["timestamp"], "2023-11-14T22:13:20.123Z");
    const auto plain = database_cipher::open(keys->key, QString::fromStdString(wire["ciphertext"]));
    ASSERT_TRUE(plain);
    EXPECT_EQ(parseJson(*plain), storeJson("m1"));
    EXPECT_EQ(posts[0].header("Authorization"), QByteArray("Bearer token"));
}

TEST_F(ArchiveServiceTest, EmptyUploadSendsNothingAndDoesNotFlush) {
    archive.down = true;
    runTask(service->upload("k", entries({"m1"})));
    // Counted after the failed upload, whose own requests are already in the list.
    const qsizetype before = server.requests().size();
    archive.down = false;
    runTask(service->upload("k", {}));
    // m1 is waiting and the server is up again, so a flush would show here as a new request.
    EXPECT_EQ(server.requests().size(), before);
    EXPECT_EQ(outboxIds(), QStringList{"m1"});
}

TEST_F(ArchiveServiceTest, FailedUploadsQueueOnceEncryptedAndFlushPerConversation) {
    archive.down = true;
    LogWatch log;
    runTask(service->upload("roulette_1", entries({"a1", "a2"})));
    // a2 is already queued for this conversation, so it must not be added again: five uploaded
    // entries leave four in the outbox.
    runTask(service->upload("roulette_1", entries({"a2"})));
    runTask(service->upload("safespace_2", entries({"b1"})));
    runTask(service->upload("roulette_3", entries({"c1"})));
    EXPECT_TRUE(log.contains("ERROR] Archive upload failed for roulette_1, queuing for retry"));
    EXPECT_EQ(outboxIds(), (QStringList{"a1", "a2", "b1", "c1"}));

    // Stored sealed, entry keys in their fixed order.
    const QString stored = *prefs->getString(ArchiveOutbox::kPreferenceKey);
    // Names with '_' cannot occur in base64 by chance, unlike a short id.
    EXPECT_FALSE(stored.contains("message_id"));
    EXPECT_FALSE(stored.contains("roulette_1"));
    std::vector<std::string> keysInOrder;
    const Json first = outbox()[0];
    for (auto it = first.begin(); it != first.end(); ++it)
        keysInOrder.push_back(it.key());
    EXPECT_EQ(keysInOrder, (std::vector<std::string>{"conversation_key", "message_id", "timestamp", "store_json"}));
    // The queue keeps the message itself, sealed as part of the whole outbox; the ciphertext for
    // the wire is made when the entry is sent.
    EXPECT_EQ(first["store_json"], storeJson("a1"));

    archive.down = false;
    const qsizetype before = requestsWith("POST").size();
    runTask(service->flushPending());
    const auto posts = requestsWith("POST");
    // Four entries make three posts, one per conversation, in the order in which the conversations
    // first appear in the queue.
    ASSERT_EQ(posts.size() - before, 3u);
    QStringList keysPosted;
    for (auto i = before; i < qsizetype(posts.size()); ++i)
        keysPosted << json::string(parseJson(posts[i].body), "conversation_key");
    EXPECT_EQ(keysPosted, (QStringList{"roulette_1", "safespace_2", "roulette_3"}));
    EXPECT_EQ(archivedIds("roulette_1"), (QStringList{"a1", "a2"}));
    // An emptied outbox is removed from the preferences, not stored as an empty list.
    EXPECT_FALSE(prefs->getString(ArchiveOutbox::kPreferenceKey));
    EXPECT_FALSE(service->mayHavePending());

    // Known empty: the next flush touches nothing.
    keys->calls = 0;
    runTask(service->flushPending());
    EXPECT_EQ(requestsWith("POST").size(), posts.size());
    // Not even the key is asked for, so the service must remember that the outbox is empty.
    EXPECT_EQ(keys->calls, 0);
}

TEST_F(ArchiveServiceTest, FlushKeepsExactlyTheFailedGroupInOrder) {
    archive.down = true;
    runTask(service->upload("ok", entries({"o1"})));
    runTask(service->upload("bad", entries({"b1", "b2"})));
    runTask(service->upload("ok", entries({"o2"})));
    runTask(service->upload("bad", entries({"b3"})));
    archive.down = false;
    // The queue is now o1, b1, b2, o2, b3. The flush sends o1 and o2 together and is refused for
    // the other group, so b1, b2, b3 stay in that order.
    archive.failingConversations = {"bad"};
    LogWatch log;
    runTask(service->flushPending());
    EXPECT_TRUE(log.contains("ERROR] Archive flush failed for bad, keeping queued"));
    EXPECT_EQ(outboxIds(), (QStringList{"b1", "b2", "b3"}));
    EXPECT_EQ(archivedIds("ok"), (QStringList{"o1", "o2"}));
    EXPECT_TRUE(service->mayHavePending());
}

// Uploads that fail at the same time each add to the outbox; none of them
// writes back a list read before the other's change.
TEST_F(ArchiveServiceTest, ConcurrentFailedUploadsLoseNoEntry) {
    archive.down = true;
    // Gives both uploads below an existing list to read. If each wrote back [m0] plus its own
    // entry, the later write would drop the other's.
    runTask(service->upload("k", entries({"m0"})));
    Deferred<void> gate;
    keys->gate = gate; // holds the first outbox read
    auto first = service->upload("k", entries({"a"}));
    auto second = service->upload("other", entries({"b"}));
    // Opened after both uploads have started, so that they overlap at the outbox.
    gate.resolve();
    runTask(std::move(first));
    runTask(std::move(second));
    EXPECT_EQ(outboxIds(), (QStringList{"m0", "a", "b"}));
}

TEST_F(ArchiveServiceTest, QueuedEntriesGoOutBeforeTheNextUpload) {
    archive.down = true;
    runTask(service->upload("k", entries({"old"})));
    archive.down = false;
    runTask(service->upload("k", entries({"new"})));
    // The server keeps the order of arrival, so this shows the flush happening before the new
    // post.
    EXPECT_EQ(archivedIds("k"), (QStringList{"old", "new"}));
    EXPECT_TRUE(outbox().empty());
}

TEST_F(ArchiveServiceTest, OutboxOfAnEarlierProcessIsFlushedAtTheFirstFlush) {
    archive.down = true;
    runTask(service->upload("k", entries({"m1"})));
    archive.down = false;
    // A second service on the same preferences and keys has no memory of the failed upload. It has
    // to look into the stored outbox before it may treat it as empty.
    ArchiveService nextRun(api, keys, prefs);
    runTask(nextRun.flushPending());
    EXPECT_EQ(archivedIds("k"), QStringList{"m1"});
}

// An outbox sealed under another key is not written over: its sealed text is
// kept under a key of its own (a restored key may still open it), every such
// copy under a new name, and the outbox starts afresh.
TEST_F(ArchiveServiceTest, OutboxUnderAnOldKeyIsKeptAsideAndStartedAfresh) {
    Json stale = Json::array({{{"conversation_key", "k"}, {"message_id", "stale"}}});
    // Sealed under a key other than the one the service gets, and written straight to the
    // preference below.
    const QString sealed = database_cipher::seal(keyOf('o'), dumpJson(stale));
    runTask(prefs->setString(ArchiveOutbox::kPreferenceKey, sealed));
    archive.down = true;
    LogWatch log;
    runTask(service->upload("k", entries({"fresh"})));
    EXPECT_EQ(outboxIds(), QStringList{"fresh"});
    EXPECT_FALSE(log.contains("Archive outbox operation failed"));
    EXPECT_TRUE(log.contains("The archive outbox cannot be decrypted; kept as cr_archive_outbox.damaged"));
    EXPECT_EQ(prefs->getString("cr_archive_outbox.damaged"), std::optional<QString>(sealed));

    // The second round uses yet another key and reaches the outbox through a flush instead of an
    // upload. The first copy must survive it, so the new one gets the suffix ".2".
    const QString sealedAgain = database_cipher::seal(keyOf('p'), dumpJson(stale));
    runTask(prefs->setString(ArchiveOutbox::kPreferenceKey, sealedAgain));
    archive.down = false;
    runTask(service->flushPending());
    EXPECT_FALSE(prefs->getString(ArchiveOutbox::kPreferenceKey));
    // count() comes first because archivedIds would create the conversation; the check holds if k
    // never arrived or arrived without the stale entry.
    EXPECT_FALSE(archive.conversations.count("k") && archivedIds("k").contains("stale"));
    EXPECT_EQ(prefs->getString("cr_archive_outbox.damaged"), std::optional<QString>(sealed));
    EXPECT_EQ(prefs->getString("cr_archive_outbox.damaged.2"), std::optional<QString>(sealedAgain));
}

TEST_F(ArchiveServiceTest, OutboxIsLeftAsItWasWhenItsStepFails) {
    archive.down = true;
    runTask(service->upload("k", entries({"m1"})));
    const QString before = *prefs->getString(ArchiveOutbox::kPreferenceKey);
    // Unlike an outbox that its key does not fit, one whose key cannot be had at the moment stays
    // where it is. The stored text must be unchanged to the letter, so m2 is not queued.
    keys->failing = true;
    LogWatch log;
    runTask(service->upload("k", entries({"m2"})));
    EXPECT_TRUE(log.contains("ERROR] Archive outbox operation failed"));
    EXPECT_EQ(*prefs->getString(ArchiveOutbox::kPreferenceKey), before);
}

TEST_F(ArchiveServiceTest, OutboxBelongsToTheActiveAccount) {
    archive.down = true;
    runTask(service->upload("k", entries({"a-msg"})));
    // Switching the token changes which account's preferences are read; the entry of user-a is
    // still stored, just out of sight.
    scope->setToken("user-b");
    EXPECT_TRUE(outbox().empty());
    archive.down = false;
    runTask(service->flushPending());
    // A flush for user-b must not send what user-a queued.
    EXPECT_FALSE(archive.conversations.count("k"));
    scope->setToken("user-a");
    EXPECT_EQ(outboxIds(), QStringList{"a-msg"});
}

TEST_F(ArchiveServiceTest, FetchSkipsWhatCannotBeReadAndKeepsOrder) {
    Json page = Json::array();
    auto sealed = [&](const QString &id) { return database_cipher::seal(keys->key, dumpJson(storeJson(id))); };
    for (int count : {3, 6}) {
        SCOPED_TRACE(count); // 3 decrypt in place, 6 on the worker
        page = Json::array();
        for (int i = 0; i < count; ++i)
            page.push_back({{"ciphertext", sealed(QString::number(i))}});
        // From here on come five entries that give no message, each for its own reason: not an
        // object, no ciphertext, sealed under another key, opened but not an object, and
        // ciphertext that is not valid. They are skipped without an error in the log.
        page.push_back("not an object");
        page.push_back({{"message_id", "no ciphertext"}});
        page.push_back({{"ciphertext", database_cipher::seal(keyOf('o'), "{}")}});
        page.push_back({{"ciphertext", database_cipher::seal(keys->key, "[1]")}});
        page.push_back({{"ciphertext", "%%%"}});
        archive.pageAnswer = TestResponse::json(200, dumpJson(page));
        LogWatch log;
        const auto messages = runTask(service->fetch("k"));
        ASSERT_EQ(messages.size(), size_t(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(messages[i], storeJson(QString::number(i)));
        EXPECT_FALSE(log.hasError());
    }
}

TEST_F(ArchiveServiceTest, FetchFailuresGiveAnEmptyList) {
    struct Case {
        const char *name;
        TestResponse answer;
        // A plain error status such as 404 or 500 gives an empty list silently; a body that is not
        // a list, or a dropped connection, is logged.
        bool logged;
    } cases[] = {
        {"404", {404, {}, {}}, false},
        {"500", {500, {}, {}}, false},
        {"object body", TestResponse::json(200, "{\"a\":1}"), true},
        {"malformed body", TestResponse::json(200, "[{"), true},
        {"dropped connection", {-1, {}, {}}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        archive.pageAnswer = c.answer;
        LogWatch log;
        EXPECT_TRUE(runTask(service->fetch("k", std::nullopt, 1)).empty());
        EXPECT_EQ(log.contains("ERROR] Archive fetch failed for k"), c.logged);
        // Also catches an error line with some other wording in the cases that should be quiet.
        EXPECT_EQ(log.hasError(), c.logged);
    }
}

TEST_F(ArchiveServiceTest, FetchAllPagesWhileTheServerAnswersFullPages) {
    struct Case {
        int stored;
        // A page shorter than 200 ends the loop. 450 entries come as 200, 200 and 50; 400 entries
        // need a third request as well, because the second page is full and the end shows only in
        // the empty one after it.
        int pagesRequested;
    } cases[] = {{450, 3}, {400, 3}, {0, 1}, {199, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        archive.conversations.clear();
        seedConversation("k", c.stored);
        // The server's request list grows over all cases, so each case counts from here.
        const qsizetype before = requestsWith("GET").size();
        const auto all = runTask(service->fetchAll("k"));
        const auto gets = requestsWith("GET");
        ASSERT_EQ(gets.size() - before, size_t(c.pagesRequested));
        for (int page = 0; page < c.pagesRequested; ++page) {
            const auto &query = gets[before + page].query;
            EXPECT_EQ(query.queryItems().value(0), qMakePair(QString("page"), QString::number(page)));
            EXPECT_EQ(query.queryItems().value(1), qMakePair(QString("size"), QString("200")));
        }
        ASSERT_EQ(all.size(), size_t(c.stored));
        // back() needs at least one message, so the empty case is left out.
        if (c.stored) EXPECT_EQ(all.back(), storeJson(QString::number(c.stored - 1)));
    }
}

TEST_F(ArchiveServiceTest, DamagedEntryDoesNotCutFetchAllShort) {
    seedConversation("k", 450);
    // Entry 17 lies on the first page, which then yields 199 messages from 200 entries. The loop
    // has to go by the entries received; going by the messages read, it would take the page for
    // the last one.
    archive.conversations["k"][17]["ciphertext"] = database_cipher::seal(keyOf('o'), "{}");
    const auto all = runTask(service->fetchAll("k"));
    EXPECT_EQ(all.size(), 449u);
    EXPECT_EQ(all.back(), storeJson("449"));
}

TEST_F(ArchiveServiceTest, FetchAllEndsAgainstAServerThatIgnoresThePaging) {
    seedConversation("k", 450);
    const auto &stored = archive.conversations["k"];
    const auto answerOf = [](auto begin, auto end) {
        return TestResponse::json(200, dumpJson(Json(std::vector<Json>(begin, end))));
    };
    struct Case {
        const char *name;
        // The answer to every page; none: a new full page each time, without end.
        std::optional<TestResponse> everyPage;
        // A server that repeats itself is noticed at the second request, and the repeated page is
        // not added: 450 messages, not 900. When every page is new, kMaxPages is what ends the
        // loop.
        int pagesRequested;
        size_t messages;
    } cases[] = {
        {"EverythingEachTime", answerOf(stored.begin(), stored.end()), 2, 450},
        {"FirstPageEachTime", answerOf(stored.begin(), stored.begin() + 200), 2, 200},
        {"EndlessFullPages", std::nullopt, ArchiveService::kMaxPages, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int pages = 0;
        server.setHandler([&](const TestRequest &, Reply reply) {
            ++pages;
            if (c.everyPage) return reply(*c.everyPage);
            // kPageSize copies of the page counter: always a full page and different from the one
            // before. Numbers are not messages, so this case expects none.
            reply(TestResponse::json(200, dumpJson(Json(std::vector<Json>(ArchiveService::kPageSize, pages)))));
        });
        const auto all = runTask(service->fetchAll("k"));
        EXPECT_EQ(pages, c.pagesRequested);
        EXPECT_EQ(all.size(), c.messages);
    }
}

TEST_F(ArchiveServiceTest, DeletedIdsAreTextsOrEmpty) {
    struct Case {
        const char *name;
        TestResponse answer;
        // The answer ["a",5,"a"] becomes {"a", "5"}: the number is taken as text and the duplicate
        // merges in the set.
        QSet<QString> ids;
        bool logged;
    } cases[] = {
        {"ids", TestResponse::json(200, R"(["a",5,"a"])"), {"a", "5"}, false},
        {"404", {404, {}, {}}, {}, false},
        {"object", TestResponse::json(200, "{}"), {}, true},
        {"dropped", {-1, {}, {}}, {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.setHandler([&](const TestRequest &request, Reply reply) {
            EXPECT_EQ(request.path, "/api/v1/archive/k/deleted");
            reply(c.answer);
        });
        LogWatch log;
        EXPECT_EQ(runTask(service->fetchDeletedIds("k")), c.ids);
        EXPECT_EQ(log.contains("ERROR] Archive deleted-fetch failed for k"), c.logged);
    }
}

TEST_F(ArchiveServiceTest, SingleCallsHitTheirAddressAndLogTheirFailures) {
    struct Case {
        const char *name;
        // Holding the call as a function lets three different operations share the status loop
        // below.
        std::function<QCoro::Task<void>(ArchiveService &)> call;
        QByteArray method;
        QString path;
        QString failureLine;
    } cases[] = {
        {"update", [](ArchiveService &s) { return s.update("k", entry("m1")); }, "PUT", "/api/v1/archive/k/m1",
         "ERROR] Archive update failed for k/m1"},
        {"tombstone", [](ArchiveService &s) { return s.tombstone("k", "m1"); }, "DELETE", "/api/v1/archive/k/m1",
         "ERROR] Archive tombstone failed for k/m1"},
        {"purge", [](ArchiveService &s) { return s.purgeConversation("k"); }, "DELETE", "/api/v1/archive/k",
         "ERROR] Archive purge failed for k"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Any 2xx is done; another status or a dropped connection (-1) is logged.
        for (int status : {200, 204, 299, 300, 404, 500, -1}) {
            SCOPED_TRACE(status);
            std::optional<TestRequest> seen;
            server.setHandler([&](const TestRequest &request, Reply reply) {
                seen = request;
                reply({status, {}, {}});
            });
            LogWatch log;
            // These calls give back nothing and must end normally on failure too, so the log line
            // is the one sign of it.
            runTask(c.call(*service));
            // seen starts empty for every status, so a call that sent no request fails here.
            ASSERT_TRUE(seen);
            EXPECT_EQ(seen->method, c.method);
            EXPECT_EQ(seen->path, c.path);
            // For the statuses above this is true for 300, 404, 500 and -1.
            EXPECT_EQ(log.contains(c.failureLine), status < 200 || status > 299);
        }
    }
    // The PUT body is the sealed wire entry.
    std::optional<TestRequest> seen;
    server.setHandler([&](const TestRequest &request, Reply reply) {
        seen = request;
        reply({200, {}, {}});
    });
    runTask(service->update("k", entry("m1")));
    const Json body = parseJson(seen->body);
    // The id travels in the clear while the message is sealed, so the ciphertext is opened with
    // the fixture's key before comparing.
    EXPECT_EQ(body["message_id"], "m1");
    EXPECT_EQ(parseJson(*database_cipher::open(keys->key, QString::fromStdString(body["ciphertext"]))),
              storeJson("m1"));
}

} // namespace
} // namespace cv
