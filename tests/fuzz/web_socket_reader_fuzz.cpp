// Feeds arbitrary bytes to the backend's WebSocket frame reader, split into
// pieces at places the input itself chooses, and checks what it must hold: it
// never crashes, control payloads and messages stay within their bounds, it
// stays failed once failed, and the events are the same whatever the pieces.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/web_socket_reader.h"

namespace {

using cv::backend::WebSocketReader;
using Kind = WebSocketReader::Event::Kind;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Seen {
    Kind kind;
    QByteArray data;
    quint16 status;
    bool operator==(const Seen &) const = default;
};

std::vector<Seen> read(const QByteArray &input, qsizetype piece) {
    WebSocketReader reader;
    std::vector<Seen> seen;
    for (qsizetype at = 0; at < input.size() && !reader.failed(); at += piece) {
        reader.feed(input.mid(at, piece));
        while (true) {
            const WebSocketReader::Event event = reader.next();
            if (event.kind == Kind::NeedMore) break;
            if (event.kind == Kind::Message) check(event.data.size() <= WebSocketReader::kMaxMessageBytes);
            if (event.kind == Kind::Ping || event.kind == Kind::Pong || event.kind == Kind::Close)
                check(event.data.size() <= 125);
            seen.push_back({event.kind, event.data, event.status});
            if (event.kind == Kind::Failure) {
                check(reader.failed());
                check(event.status >= 1002 && event.status <= 1009);
                check(reader.next().kind == Kind::Failure);
                break;
            }
        }
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, so that frames straddle pieces.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    check(read(input, piece) == read(input, qMax<qsizetype>(1, input.size())));
    return 0;
}
