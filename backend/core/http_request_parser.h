#pragma once
// Incremental HTTP/1.1 request parser without sockets: bytes go in as they
// arrive, whole requests come out. Every part a peer controls is bounded (the
// head, a chunk-size line, the trailers, the body), and bytes are looked at
// once: a body is moved out of the buffer as it arrives.

#include <QByteArray>

#include "core/http_message.h"

namespace cv::backend {

struct HttpParserLimits {
    qsizetype maxHeadBytes = 64 * 1024;     // request line and headers; the trailers too
    qsizetype maxChunkLineBytes = 4 * 1024; // a chunk size with its extensions
    qint64 maxBodyBytes = 64ll * 1024 * 1024;
};

class HttpRequestParser {
public:
    enum class Result { NeedMore, Complete, Bad, TooLarge };

    explicit HttpRequestParser(HttpParserLimits limits = {}) : _limits(limits) {}

    void setMaxBodyBytes(qint64 bytes) { _limits.maxBodyBytes = bytes; }
    void feed(const QByteArray &bytes) {
        if (_stage != Stage::Failed) _buffer.append(bytes);
    }
    // Parses on from where the last call stopped. Complete moves one request
    // into `request`; after Bad or TooLarge the parser stays failed.
    Result next(HttpRequest &request);
    // Bytes fed but not part of a returned request.
    qsizetype bufferedBytes() const { return _buffer.size() - _pos; }

private:
    enum class Stage { Head, FixedBody, ChunkSize, ChunkData, ChunkEnd, Trailers, Failed };

    Result _step(HttpRequest &request);
    Result _head();
    Result _fixedBody();
    Result _chunkSize();
    Result _chunkData();
    Result _chunkEnd();
    Result _trailers();
    Result _fail(Result result);
    // The offset of the next CRLF at or after _pos, or -1; scans each byte once.
    qsizetype _lineEnd();
    void _compact();

    HttpParserLimits _limits;
    QByteArray _buffer;
    qsizetype _pos = 0;     // start of the unparsed bytes
    qsizetype _scanned = 0; // bytes after _pos already searched for a line end
    Stage _stage = Stage::Head;
    HttpRequest _request;  // the request in progress
    qint64 _remaining = 0; // body bytes still due (fixed body or current chunk)
    qsizetype _trailerBytes = 0;
};

} // namespace cv::backend
