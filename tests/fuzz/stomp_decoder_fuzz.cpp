// Feeds arbitrary bytes to the STOMP decoder, split into pieces at places the
// input itself chooses, and checks what every decoder must hold: it never
// crashes, never buffers past its bounds, stays failed once failed, and every
// frame it returns survives a round trip through the encoder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "data/services/live/stomp_decoder.h"
#include "data/services/live/stomp_frame.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

cv::StompDecoderLimits smallLimits() {
    cv::StompDecoderLimits limits;
    limits.maxHeaderBytes = 512;
    limits.maxHeaderCount = 16;
    limits.maxBodyBytes = 1024;
    return limits;
}

void checkRoundTrip(const cv::StompFrame &frame) {
    cv::StompDecoder again;
    std::vector<cv::StompFrame> frames;
    QByteArray wire;
    try {
        wire = cv::encodeStompFrame(frame);
    } catch (const cv::StompEncodeError &) {
        // Only unescaped frames may refuse, and only for text a peer could
        // not have sent unescaped either; nothing to compare then.
        check(cv::stompCommandSkipsEscaping(frame.command));
        return;
    }
    check(again.feed(wire, frames));
    check(frames.size() == 1);
    check(frames[0].command == frame.command);
    check(frames[0].body == frame.body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, so that frames straddle pieces.
    const std::size_t piece = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const cv::StompDecoderLimits limits = smallLimits();
    cv::StompDecoder decoder(limits);
    std::vector<cv::StompFrame> frames;
    bool wasFailed = false;
    for (qsizetype at = 0; at < input.size(); at += qsizetype(piece)) {
        const bool ok = decoder.feed(input.mid(at, qsizetype(piece)), frames);
        check(ok == !decoder.failed());
        check(!(wasFailed && ok));
        wasFailed = !ok;
        check(decoder.bufferedBytes() <= limits.maxHeaderBytes + limits.maxBodyBytes + 2 + qsizetype(piece));
    }
    for (const auto &frame : frames) {
        check(!frame.command.isEmpty());
        check(frame.headers.size() <= limits.maxHeaderCount);
        check(frame.body.size() <= limits.maxBodyBytes);
        checkRoundTrip(frame);
    }

    // The same bytes in one piece decode to the same frames.
    cv::StompDecoder whole(limits);
    std::vector<cv::StompFrame> wholeFrames;
    const bool wholeOk = whole.feed(input, wholeFrames);
    if (wholeOk && !wasFailed) check(wholeFrames == frames);
    return 0;
}
