/*
 * Wires up a complete chat-list service for a test and gives access to what lies behind it. A
 * request from the service passes through the client to the local server, whose handler hands it
 * to the backend; archive paths change or read the stored entries there, other paths look up a
 * scripted answer. Helpers then read the outcome from the store or from the server's request log.
 * One scope is shared by the store and the preferences, so changing its token moves both to
 * another account.
 */
#pragma once
// The chat-list service over its real message store and archive, with the
// REST side played by a local test server: an in-memory archive (ciphertexts
// by conversation, newest first) and scripted answers for the chat endpoints.

#include <QTemporaryDir>
#include <map>

#include "data/services/api/fake_api_session.h"
#include "data/services/history/history_test_support.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/storage/preferences_store.h"
#include "domain/models/device_id_source.h"
#include "support/task_runner.h"

namespace cv::test {

struct FakeChatBackend {
    // Entries stay in order of arrival and are sorted when read. A deletion is noted in the second
    // list and does not take the entry out of the first.
    struct Archived {
        std::vector<Json> entries;
        QStringList deleted;
    };
    std::map<QString, Archived> archive;
    // Answers of the chat endpoints by "<method> <path>"; 404 otherwise.
    std::map<QString, TestResponse> chat;

    void handle(const TestRequest &request, Reply reply) {
        const QString prefix = QStringLiteral("/api/v1/archive");
        if (!request.path.startsWith(prefix)) {
            // The key leaves out the query, so one scripted answer serves a path with and without
            // parameters.
            const auto it = chat.find(QString::fromLatin1(request.method) + ' ' + request.path);
            return reply(it == chat.end() ? TestResponse{404, {}, {}} : it->second);
        }
        // Skips the slash after the prefix: "/api/v1/archive/roulette_p/2" gives "roulette_p" and
        // "2". The bare prefix gives no segments, and value(0) is then an empty string.
        const QStringList segments = request.path.mid(prefix.size() + 1).split('/', Qt::SkipEmptyParts);
        const QString key = segments.value(0);
        // An upload names its conversation in the body and not in the path, and one request may
        // carry several entries.
        if (request.method == "POST") {
            const Json body = parseJson(request.body);
            for (const Json &entry : body["entries"])
                archive[json::string(body, "conversation_key")].entries.push_back(entry);
            return reply(TestResponse::json(201, "{}"));
        }
        // Acknowledged without storing anything, so a test of an edit has to look at the request.
        if (request.method == "PUT") return reply({204, {}, {}});
        if (request.method == "DELETE" && segments.size() == 2) {
            archive[key].deleted.append(segments[1]);
            return reply({204, {}, {}});
        }
        // Must come before the general GET below, which would otherwise answer this path with a
        // page of entries.
        if (request.method == "GET" && segments.value(1) == "deleted") {
            Json ids = Json::array();
            for (const QString &id : archive[key].deleted)
                ids.push_back(id);
            return reply(TestResponse::json(200, dumpJson(ids)));
        }
        if (request.method == "GET") {
            // Sorts a copy, so that tests can still see the order of arrival. Timestamps are
            // compared as text, which matches time order while they share one fixed-width UTC
            // format; equal ones keep their order of arrival.
            std::vector<Json> entries = archive[key].entries;
            std::stable_sort(entries.begin(), entries.end(), [](const Json &a, const Json &b) {
                return json::string(a, "timestamp") > json::string(b, "timestamp");
            });
            const int size = request.query.hasQueryItem("size") ? request.query.queryItemValue("size").toInt() : 50;
            // A missing page reads as 0. With 70 entries and the default size of 50, page 1 covers
            // indexes 50 to 69, and a later page is empty.
            const int page = request.query.queryItemValue("page").toInt();
            Json out = Json::array();
            for (int i = page * size; i < std::min<int>((page + 1) * size, int(entries.size())); ++i)
                out.push_back(entries[i]);
            return reply(TestResponse::json(200, dumpJson(out)));
        }
        reply({405, {}, {}});
    }
};

class ChatListFixture {
public:
    ChatListFixture() {
        // Set before the service is built, because the service reads its cached data from this
        // account's preferences at that point.
        scope->setToken(QStringLiteral("user-a"));
        // Server-form messages keep this device's envelope.
        DeviceIdSource::install([] { return std::optional<QString>(QStringLiteral("device-1")); });
        server.setHandler([this](const TestRequest &request, Reply reply) { backend.handle(request, reply); });
        api = clientFor(server);
        store = std::make_shared<MessageStore>(keys, scope, [this] { return std::optional<QString>(support.path()); });
        archive = std::make_shared<ArchiveService>(api, keys, prefs);
        service = makeService();
    }

    // The source is shared by the whole process, so it is reset to keep "device-1" out of later
    // tests.
    ~ChatListFixture() { DeviceIdSource::install({}); }

    // Each call gives a service with empty histories of its own over the same client, preferences,
    // store and archive, which is how tests play a restart.
    std::unique_ptr<ChatListService> makeService() {
        return std::make_unique<ChatListService>(api, prefs, store, archive);
    }

    // Requests of a method to paths below `path`.
    int requestsTo(const QByteArray &method, const QString &path) const {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.method == method && request.path.startsWith(path) ? 1 : 0;
        return count;
    }
    // Asks the store directly, past the service's memory, and for the account now in the scope. No
    // value means that nothing is saved.
    std::optional<std::vector<Json>> stored(const QString &partnerId) {
        return runTask(store->load(ChatListService::conversationKey(partnerId)));
    }
    QStringList storedIds(const QString &partnerId) {
        QStringList ids;
        for (const Json &object : stored(partnerId).value_or(std::vector<Json>{}))
            ids.append(json::string(object, "id"));
        return ids;
    }
    QTemporaryDir support;
    std::shared_ptr<FakeKeySource> keys = std::make_shared<FakeKeySource>();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    std::shared_ptr<PreferencesStore> preferences = PreferencesStore::inMemory();
    // Built from the scope and the preferences in its initializer, so it has to be declared after
    // both.
    std::shared_ptr<ScopedPrefs> prefs = std::make_shared<ScopedPrefs>(scope, preferences);
    TestHttpServer server;
    FakeChatBackend backend;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ArchiveService> archive;
    std::unique_ptr<ChatListService> service;
};

// A decrypted message from the partner "p" at `minute` past 10:00 UTC.
inline ChatMessage chatMessage(const QString &id, const QString &content, int minute = 0) {
    ChatMessage message;
    message.id = id;
    message.senderId = QStringLiteral("p");
    message.recipientId = QStringLiteral("me");
    message.content = content;
    // Minute 5, for example, gives 1772877900000, which is 10:05.
    message.timestamp = DateTime::fromMs(1'772'877'600'000 + minute * 60'000LL, true); // 2026-03-07T10:00Z
    return message;
}

} // namespace cv::test
