// Feeds arbitrary bytes to the backend's HTTP request parser, split into
// pieces at places the input itself chooses, and checks what it must hold:
// it never crashes, never buffers past its bounds, returns only requests
// within the limits, stays failed once failed, and parses the same requests
// whatever the pieces.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/http_request_parser.h"

namespace {

using cv::backend::HttpParserLimits;
using cv::backend::HttpRequest;
using cv::backend::HttpRequestParser;
using Result = HttpRequestParser::Result;

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr HttpParserLimits kLimits{.maxHeadBytes = 512, .maxChunkLineBytes = 32, .maxBodyBytes = 1024};

struct Parsed {
    QList<HttpRequest> requests;
    Result last = Result::NeedMore;
};

Parsed parse(const QByteArray &input, qsizetype piece) {
    HttpRequestParser parser(kLimits);
    Parsed parsed;
    for (qsizetype at = 0; at < input.size() && parsed.last == Result::NeedMore; at += piece) {
        parser.feed(input.mid(at, piece));
        HttpRequest request;
        while ((parsed.last = parser.next(request)) == Result::Complete) {
            check(!request.method.isEmpty());
            check(request.target.startsWith('/'));
            check(request.body.size() <= kLimits.maxBodyBytes);
            parsed.requests.append(request);
        }
        // What waits in the buffer is at most an unfinished head or line.
        check(parser.bufferedBytes() <= kLimits.maxHeadBytes + 3);
    }
    if (parsed.last != Result::NeedMore) {
        HttpRequest request;
        parser.feed(input.left(piece));
        check(parser.next(request) == Result::Bad);
        check(parser.bufferedBytes() == 0);
    }
    return parsed;
}

bool sameRequests(const QList<HttpRequest> &a, const QList<HttpRequest> &b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].method != b[i].method || a[i].target != b[i].target || a[i].headers != b[i].headers ||
            a[i].body != b[i].body)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size, so that every boundary falls somewhere.
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Parsed pieces = parse(input, piece);
    const Parsed whole = parse(input, qMax<qsizetype>(1, input.size()));
    check(pieces.last == whole.last);
    check(sameRequests(pieces.requests, whole.requests));
    return 0;
}
