// Decoding one WebSocket message of many small frames: the time must grow
// linearly with the size of the message (64 KiB, 256 KiB, 1 MiB).

#include <vector>

#include <benchmark/benchmark.h>

#include "data/services/live/stomp_decoder.h"

namespace cv {
namespace {

// Frames with no headers and no body, LF or CRLF line ends: each one ends
// its header section at once, so the scan for it must stop there too.
QByteArray emptyFrames(qsizetype bytes, bool crlf) {
    const QByteArray frame = crlf ? QByteArray("A\r\n\r\n", 5) + '\0' : QByteArray("A\n\n", 3) + '\0';
    QByteArray wire;
    wire.reserve(bytes);
    while (wire.size() + frame.size() <= bytes)
        wire.append(frame);
    return wire;
}

void decodeOneMessage(benchmark::State &bench, bool crlf) {
    const QByteArray wire = emptyFrames(bench.range(0), crlf);
    for (auto _ : bench) {
        StompDecoder decoder;
        std::vector<StompFrame> frames;
        if (!decoder.feed(wire, frames)) bench.SkipWithError("decoder failed");
        benchmark::DoNotOptimize(frames.data());
    }
    bench.SetBytesProcessed(bench.iterations() * wire.size());
    bench.SetComplexityN(bench.range(0));
}

void BM_StompDecodeEmptyFrames(benchmark::State &bench) { decodeOneMessage(bench, false); }
void BM_StompDecodeEmptyCrlfFrames(benchmark::State &bench) { decodeOneMessage(bench, true); }

BENCHMARK(BM_StompDecodeEmptyFrames)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_StompDecodeEmptyCrlfFrames)
    ->RangeMultiplier(4)
    ->Range(64 << 10, 1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
} // namespace cv

BENCHMARK_MAIN();
