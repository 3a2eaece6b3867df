// Saving and loading a stored session as its skipped message keys grow:
// both must stay linear in their number (1x, 4x, 16x of the 2,000 a session
// keeps; stored files from before that bound may hold more).

#include <benchmark/benchmark.h>

#include "domain/models/ratchet_state.h"

namespace cv {
namespace {

RatchetState stateWithSkippedKeys(qsizetype count) {
    RatchetState state(QByteArray(32, 'p'), QByteArray(32, 'P'), QByteArray(32, 'r'));
    state.recvChainKey = QByteArray(32, 'c');
    state.theirRatchetPublicKey = QByteArray(32, 't');
    // Chains of 1,000 keys, as a peer's skips come.
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray ratchetKey(32, char('a' + i / 1000 % 26));
        state.skippedMessageKeys.insert(skippedKeyId(ratchetKey, i), QByteArray(32, char(i)));
    }
    return state;
}

void BM_RatchetStateSave(benchmark::State &bench) {
    const RatchetState state = stateWithSkippedKeys(bench.range(0));
    for (auto _ : bench)
        benchmark::DoNotOptimize(state.toJsonString());
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_RatchetStateSave)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_RatchetStateLoad(benchmark::State &bench) {
    const QString text = stateWithSkippedKeys(bench.range(0)).toJsonString();
    for (auto _ : bench)
        benchmark::DoNotOptimize(RatchetState::fromJsonString(text));
    bench.SetComplexityN(bench.range(0));
}
BENCHMARK(BM_RatchetStateLoad)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
} // namespace cv
