// Opening a Safespace conversation of 10,000 stored messages: the stored
// list read through the history writer (file read, decryption, decoding and
// the records built and put in order on the worker), then merged by id with
// the archive's newest page of 50 entries, as the chat does before it shows
// the list. Target: under 50 ms of wall time. The CPU column is this thread's
// alone; the process's CPU per open is reported as process_cpu_ms.

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTemporaryDir>
#include <ctime>

#include "data/services/history/database_key_source.h"
#include "data/services/history/message_store.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_list_merge.h"

namespace cv {
namespace {

const QString kPartner = QStringLiteral("5b2f7c1e-1d2a-4c1b-9a57-0c1e2d3f4a5b");

class FixedKey : public DatabaseKeySource {
public:
    QCoro::Task<QByteArray> databaseKey() override { co_return QByteArray(32, 'k'); }
};

SafeSpaceMessage stored(int i) {
    SafeSpaceMessage m;
    m.id = QString::number(100000 + i);
    m.content = QStringLiteral("Message number %1: how was your day? Mine was long but good.").arg(i);
    m.isMine = i % 2 == 0;
    m.isRead = true;
    m.timestamp = DateTime::fromMs(1'800'000'000'000 + qint64(i) * 1000, true);
    return m;
}

template <typename T> T await(QCoro::Task<T> &&task) {
    QEventLoop loop;
    std::optional<T> result;
    auto body = [](QCoro::Task<T> inner, QEventLoop *l, std::optional<T> *out) -> QCoro::Task<void> {
        *out = co_await inner;
        l->quit();
    };
    body(std::move(task), &loop, &result);
    if (!result) loop.exec();
    return std::move(*result);
}

void BM_OpenSafespaceConversation10k(benchmark::State &state) {
    QTemporaryDir folder;
    auto store = std::make_shared<MessageStore>(std::make_shared<FixedKey>(), std::make_shared<StorageScope>("bench"),
                                                [&folder] { return std::optional<QString>(folder.path()); });
    chat::SafespaceHistory history(store, nullptr);
    QList<SafeSpaceMessage> all;
    for (int i = 0; i < 10'000; ++i)
        all.append(stored(i));
    await(history.merge(kPartner, all));
    QList<SafeSpaceMessage> archivePage;
    for (int i = 9'950; i < 10'000; ++i)
        archivePage.append(stored(i));

    const std::clock_t processStart = std::clock();
    for (auto _ : state) {
        chat::SafespaceListMerge merge(await(history.load(kPartner)));
        chat::mergeArchivePage(merge, archivePage);
        QList<SafeSpaceMessage> merged = merge.take();
        if (merged.size() != 10'000) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(merged);
    }
    state.counters["process_cpu_ms"] =
        benchmark::Counter(double(std::clock() - processStart) * 1000.0 / CLOCKS_PER_SEC / double(state.iterations()));
}
BENCHMARK(BM_OpenSafespaceConversation10k)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace cv
