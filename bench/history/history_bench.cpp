// The 10,000-message conversation must load well within a frame budget
// (target: under 50 ms); an archive page of 200 entries is what fetchAll
// decrypts per request.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/services/history/database_key_cipher.h"
#include "data/services/history/message_store.h"
#include "data/services/history/message_store_files.h"

namespace cv {
namespace {

const QByteArray kKey(32, 'k');

class FixedKey : public DatabaseKeySource {
public:
    QCoro::Task<QByteArray> databaseKey() override { co_return QByteArray(kKey); }
};

// A message in the shape of the chat records' local-store form.
Json storedMessage(int i) {
    Json m;
    m["id"] = std::to_string(100000 + i);
    m["sender_id"] = i % 2 ? "5b2f7c1e-1d2a-4c1b-9a57-0c1e2d3f4a5b" : "8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b";
    m["recipient_id"] = i % 2 ? "8e1d2c3b-4a59-4687-9a0b-1c2d3e4f5a6b" : "5b2f7c1e-1d2a-4c1b-9a57-0c1e2d3f4a5b";
    m["content"] = "Message number " + std::to_string(i) + ": how was your day? Mine was long but good.";
    m["timestamp"] = "2026-12-17T12:00:00.000";
    m["is_read"] = true;
    m["message_type"] = "text";
    m["reply_to_id"] = nullptr;
    m["reply_to"] = nullptr;
    m["is_one_time"] = false;
    m["is_one_time_viewed"] = false;
    m["reactions"] = Json::array();
    m["encrypted"] = false;
    m["ratchet_header"] = nullptr;
    m["sender_device_id"] = "device-1";
    m["send_status"] = "sent";
    m["file_key"] = nullptr;
    m["edited_at"] = nullptr;
    m["deleted_for_all"] = false;
    return m;
}

std::vector<Json> conversation(int count) {
    std::vector<Json> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(storedMessage(i));
    return messages;
}

template <typename T> T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    // The outputs live on this frame, which waits for the body to finish.
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, std::optional<T> *out) -> QCoro::Task<void> {
        *out = co_await inner;
        l->quit();
    };
    body(std::move(task), &loop, &result);
    if (!result) loop.exec();
    return std::move(*result);
}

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

struct StoreFixture {
    QTemporaryDir folder;
    MessageStore store{std::make_shared<FixedKey>(), std::make_shared<StorageScope>("bench"),
                       [this] { return std::optional<QString>(folder.path()); }};
};

// The whole save: JSON, cipher and the atomic, synced file write.
void BM_SaveConversation10k(benchmark::State &state) {
    StoreFixture fixture;
    const std::vector<Json> messages = conversation(10'000);
    for (auto _ : state)
        await(fixture.store.save(QStringLiteral("roulette_42"), messages));
    state.counters["file_bytes"] = double(QFileInfo(fixture.store.fileFor("roulette_42")).size());
}
BENCHMARK(BM_SaveConversation10k)->Unit(benchmark::kMillisecond);

// The whole load: read, decrypt and JSON decoding on the worker, result back
// on the calling thread.
void BM_LoadConversation10k(benchmark::State &state) {
    StoreFixture fixture;
    await(fixture.store.save(QStringLiteral("roulette_42"), conversation(10'000)));
    for (auto _ : state) {
        auto loaded = await(fixture.store.load(QStringLiteral("roulette_42")));
        if (!loaded || loaded->size() != 10'000) state.SkipWithError("load failed");
        // Freeing the list is the caller's business, not part of the load.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadConversation10k)->Unit(benchmark::kMillisecond);

// The worker routines alone, without file and thread hops.
void BM_EncodeAndEncrypt10k(benchmark::State &state) {
    const std::vector<Json> messages = conversation(10'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(message_store_files::encodeAndEncryptMessages(kKey, messages));
}
BENCHMARK(BM_EncodeAndEncrypt10k)->Unit(benchmark::kMillisecond);

void BM_DecryptAndDecode10k(benchmark::State &state) {
    const QByteArray file = message_store_files::encodeAndEncryptMessages(kKey, conversation(10'000));
    for (auto _ : state) {
        auto messages = message_store_files::decryptAndDecodeMessages(file, kKey);
        benchmark::DoNotOptimize(messages);
        state.PauseTiming();
        messages.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecryptAndDecode10k)->Unit(benchmark::kMillisecond);

void BM_DecryptArchivePage200(benchmark::State &state) {
    QStringList page;
    for (int i = 0; i < 200; ++i)
        page << database_cipher::seal(kKey, dumpJson(storedMessage(i)));
    for (auto _ : state) {
        auto entries = database_cipher::openJsonEntries(page, kKey);
        if (entries.size() != 200) state.SkipWithError("decryption failed");
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_DecryptArchivePage200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace cv
