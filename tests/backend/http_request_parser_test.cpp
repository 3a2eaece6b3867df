// The request parser on its own: input split anywhere parses the same, and a
// streamed chunked body is moved out of the buffer as it arrives.

#include <gtest/gtest.h>

#include "core/http_request_parser.h"

using namespace cv::backend;

namespace {

using Result = HttpRequestParser::Result;

// Every request `parser` returns for `input` fed in pieces of `piece` bytes.
QList<HttpRequest> parseAll(const QByteArray &input, qsizetype piece, Result &last) {
    // Each call starts with a new parser, so runs with different piece sizes share no state.
    HttpRequestParser parser;
    QList<HttpRequest> requests;
    last = Result::NeedMore;
    // Goes on only while the parser asks for more. A failure ends the loop and is handed to the
    // caller through `last`.
    for (qsizetype at = 0; at < input.size() && last == Result::NeedMore; at += piece) {
        parser.feed(input.mid(at, piece));
        // A new object for every piece: what has been read of an unfinished request must be kept
        // in the parser, not here.
        HttpRequest request;
        // One piece can complete several requests, so the parser is asked until it has no more.
        while ((last = parser.next(request)) == Result::Complete)
            requests.append(request);
    }
    return requests;
}

TEST(HttpRequestParserTest, PiecesOfAnySizeParseLikeTheWhole) {
    const QByteArray pipelined = "POST /a?x=1+2&y=%2B HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 "3;name=value\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n"
                                 "PUT /b HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nwxyz"
                                 "GET /c HTTP/1.0\r\nHost: localhost\r\n\r\n";
    // Single bytes split every line end and every number. The full size delivers all three
    // requests in one feed.
    for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), pipelined.size()}) {
        Result last;
        const QList<HttpRequest> requests = parseAll(pipelined, piece, last);
        // NeedMore at the end means that the last request was finished without an error.
        EXPECT_EQ(last, Result::NeedMore) << piece;
        ASSERT_EQ(requests.size(), 3) << piece;
        EXPECT_EQ(requests[0].path, QStringLiteral("/a"));
        EXPECT_EQ(requests[0].queryValue(QStringLiteral("x")), QStringLiteral("1 2"));
        EXPECT_EQ(requests[0].queryValue(QStringLiteral("y")), QStringLiteral("+"));
        // The chunks "abc" and "de" are joined; the chunk extension and the trailer leave nothing
        // in the body.
        EXPECT_EQ(requests[0].body, "abcde") << piece;
        EXPECT_EQ(requests[1].method, "PUT");
        EXPECT_EQ(requests[1].body, "wxyz") << piece;
        EXPECT_EQ(requests[2].version, "HTTP/1.0");
        EXPECT_TRUE(requests[2].body.isEmpty());
    }
}

TEST(HttpRequestParserTest, AStreamedChunkedBodyIsNotKeptInTheBuffer) {
    HttpRequestParser parser;
    parser.feed("POST /upload HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n");
    HttpRequest request;
    // The size line says 400 in hexadecimal, which is 1024 bytes. After 256 rounds the body has
    // 262,144 bytes.
    const QByteArray chunk = "400\r\n" + QByteArray(0x400, 'x') + "\r\n";
    for (int i = 0; i < 256; ++i) {
        parser.feed(chunk);
        ASSERT_EQ(parser.next(request), Result::NeedMore);
        // Checked after every chunk, so a buffer that grew and was emptied only at the end would
        // fail.
        EXPECT_EQ(parser.bufferedBytes(), 0);
    }
    parser.feed("0\r\n\r\n");
    ASSERT_EQ(parser.next(request), Result::Complete);
    EXPECT_EQ(request.body.size(), 256 * 0x400);
}

TEST(HttpRequestParserTest, FailuresStayFailed) {
    // The body limit is 8, so a chunk announced with 9 bytes is refused before any of its data
    // arrives.
    HttpRequestParser parser({.maxHeadBytes = 64 * 1024, .maxChunkLineBytes = 16, .maxBodyBytes = 8});
    parser.feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n");
    HttpRequest request;
    EXPECT_EQ(parser.next(request), Result::TooLarge);
    // This request is valid by itself. After a failure the parser can't know where a new request
    // starts, so it answers Bad and keeps none of the bytes.
    parser.feed("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(parser.next(request), Result::Bad);
    EXPECT_EQ(parser.bufferedBytes(), 0);
}

} // namespace
