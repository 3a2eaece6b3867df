// The Safespace list of 200 matches refreshed: the matches and likes fetched
// from a local HTTP server in this process, decoded, merged with the
// roulette previews, the listeners told, and every row's preview text read
// as the screen reads it on that notice; the previews this device could not
// read are looked up in its store and the archive. Target:
// under 20 ms of CPU per refresh; process_cpu_ms is the whole process's
// (the local server's answering and the network thread included).

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <ctime>

#include "data/services/api/fake_api_session.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "ui/safespace/safespace_controller.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv {
namespace {

// Size of the list: it sets how many matches are served, how many previews are seeded and the
// count checked after the first load.
constexpr int kMatches = 200;

// Always answers that there is no token and no known expiry, so the live service is built with
// nothing to sign in with.
class NoTokens : public LiveTokenSource {
public:
    QCoro::Task<std::optional<QString>> ensureValidToken() override { co_return std::nullopt; }
    std::optional<qint64> timeUntilExpiryMs(const QString &) override { return std::nullopt; }
};

class FixedDevice : public LiveDeviceIdSource {
public:
    QCoro::Task<QString> ensureDeviceId() override { co_return QStringLiteral("bench-device"); }
};

class NoNavigator : public LiveNavigator {
public:
    void replaceStack(const QString &) override {}
};

// Gives the message store and the archive service the same 32-byte key at once, with no key
// generated or read from storage.
class FixedKey : public DatabaseKeySource {
public:
    QCoro::Task<QByteArray> databaseKey() override { co_return QByteArray(32, 'k'); }
};

// The number is padded with zeros to twelve digits, so each match gets its own id of constant
// length: 7 ends in 000000000007.
QString partnerOf(int i) { return QStringLiteral("5b2f7c1e-1d2a-4c1b-9a57-%1").arg(i, 12, 10, QLatin1Char('0')); }
// Used both for the served last messages and for the seeded previews; the two must agree or a
// seeded preview would belong to no row.
QString lastIdOf(int i) { return QString::number(500000 + i); }

// Every third match, starting with 0, is unread: is_read is false and unread_count is 1 under the
// same test, which makes 67 of the 200. Even indexes are online.
QByteArray matchesJson() {
    Json list = Json::array();
    for (int i = 0; i < kMatches; ++i) {
        Json last;
        last["id"] = lastIdOf(i).toStdString();
        last["timestamp"] = "2026-12-17T12:00:00.000Z";
        last["message_type"] = "TEXT";
        last["is_mine"] = false;
        last["is_read"] = i % 3 != 0;
        last["partner_uuid"] = partnerOf(i).toStdString();
        Json match;
        match["partner_uuid"] = partnerOf(i).toStdString();
        match["partner_nickname"] = "Partner " + std::to_string(i);
        match["partner_image_url"] = "https://cdn.example/avatars/" + std::to_string(i) + ".jpg";
        match["is_partner_online"] = i % 2 == 0;
        match["last_message"] = last;
        match["unread_count"] = i % 3 == 0 ? 1 : 0;
        match["matched_at"] = "2026-12-01T10:00:00Z";
        match["reveal_pending"] = false;
        // Starting at 100000000000 keeps the last group at twelve digits without padding: 7 gives
        // 100000000007.
        match["partner_identity_uuid"] = "8e1d2c3b-4a59-4687-9a0b-" + std::to_string(100000000000LL + i);
        list.push_back(match);
    }
    return dumpJson(list);
}

// Blocks the caller while events still run. The task must end normally, because the result is set
// and the loop is left only after its co_await.
template <typename T> T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, std::optional<T> *out) -> QCoro::Task<void> {
        *out = co_await inner;
        l->quit();
    };
    body(std::move(task), &loop, &result);
    // A task that never suspends has already called quit, which does nothing before exec; entering
    // the loop then would wait forever.
    if (!result) loop.exec();
    return std::move(*result);
}

// The overload for tasks without a value: a flag takes the place of the optional result.
void await(QCoro::Task<void> &&task) {
    QEventLoop loop;
    bool done = false;
    auto body = [](QCoro::Task<void> inner, QEventLoop *l, bool *finished) -> QCoro::Task<void> {
        co_await inner;
        *finished = true;
        l->quit();
    };
    body(std::move(task), &loop, &done);
    if (!done) loop.exec();
}

// `previewsKnown`: every last message was decrypted here before (the steady
// state). Otherwise none was and none can be found: not in this device's
// store, not in the archive, so each refresh may ask the resolver again.
void refreshList(benchmark::State &state, bool previewsKnown) {
    test::TestHttpServer server;
    server.answer(QStringLiteral("/api/v1/safespace/matches"), test::HttpAnswer{.body = matchesJson()});
    // An empty list of likes, so the rows come from the matches alone.
    server.answer(QStringLiteral("/api/v1/identity/likes"), test::HttpAnswer{.body = "[]"});
    const auto api = test::clientFor(server);
    const auto live = std::make_shared<WebSocketService>(std::make_shared<NoTokens>(), std::make_shared<FixedDevice>(),
                                                         std::make_shared<NoNavigator>());
    const auto inbox = std::make_shared<chat::SafespaceInboxController>(chat::SafespaceInboxServices{
        .live = live, .encryption = nullptr, .history = nullptr, .safespace = nullptr, .deviceId = {}});
    // Keyed by last message id, the same ids that matchesJson puts in its rows.
    if (previewsKnown) {
        for (int i = 0; i < kMatches; ++i)
            inbox->cachePreview(lastIdOf(i), QStringLiteral("See you at the lake on Sunday? %1").arg(i));
    }
    const auto scope = std::make_shared<StorageScope>("bench");
    const auto prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
    // New and empty, so the store finds no messages in it. The store's path callback refers to
    // this local, which is declared first and so destroyed later.
    QTemporaryDir folder;
    const auto keys = std::make_shared<FixedKey>();
    chat::SafespaceListServices services;
    services.safespace = std::make_shared<SafeSpaceService>(api);
    services.identity = std::make_shared<IdentityService>(api, prefs);
    services.live = live;
    services.inbox = inbox;
    services.previews = std::make_shared<ConversationPreviewResolver>(
        std::make_shared<MessageStore>(keys, scope, [&folder] { return std::optional<QString>(folder.path()); }),
        std::make_shared<ArchiveService>(api, keys, prefs));
    const auto list = chat::SafespaceController::create(services);
    // One refresh before the clock starts, so the first load is not measured and its row count can
    // be checked.
    await(list->silentRefresh());
    if (list->matches().size() != kMatches) state.SkipWithError("the matches did not load");

    const std::clock_t processStart = std::clock();
    for (auto _ : state) {
        await(list->silentRefresh());
        // Adding up the text lengths gives the preview reads a result that the compiler has to
        // keep.
        qsizetype shown = 0;
        for (const Match &match : list->matches())
            if (match.lastMessage) shown += list->previewText(*match.lastMessage).size();
        benchmark::DoNotOptimize(shown);
    }
    // Clock ticks to milliseconds per refresh: with 1,000,000 ticks a second, 1,500,000 ticks over
    // 100 iterations give 15.
    state.counters["process_cpu_ms"] =
        benchmark::Counter(double(std::clock() - processStart) * 1000.0 / CLOCKS_PER_SEC / double(state.iterations()));
    list->dispose();
}

void BM_RefreshSafespaceList200(benchmark::State &state) { refreshList(state, true); }
// No fixed iteration count: the library may call the function several times to find one, and each
// call repeats the untimed setup.
BENCHMARK(BM_RefreshSafespaceList200)->Unit(benchmark::kMillisecond);

void BM_RefreshSafespaceList200UnknownPreviews(benchmark::State &state) { refreshList(state, false); }
BENCHMARK(BM_RefreshSafespaceList200UnknownPreviews)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace cv
