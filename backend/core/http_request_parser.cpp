/*
 * Turns a growing byte buffer into HTTP requests with a state machine. next() repeats _step()
 * until a stage completes a request, fails, or moves neither the offset nor the stage. A head
 * leads either to a body of known length or to a cycle of chunk size, chunk data and chunk end,
 * which a zero-size chunk leaves for the trailers. The stages share _pos, _scanned and the request
 * in progress; once a delimiter is found, _scanned goes back to 0 and _pos moves past it, because
 * _scanned counts from _pos.
 */
#include "core/http_request_parser.h"

namespace cv::backend {

namespace {

bool isDigits(const QByteArray &text) {
    // Empty text counts as no number. Signs and spaces fail too, though toLongLong() would take a
    // leading "+" or "-".
    if (text.isEmpty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one value of the headers named `name`; false when they disagree.
bool singleValue(const HeaderList &headers, const QByteArray &name, QByteArray &value) {
    value.clear();
    bool seen = false;
    for (const auto &[key, text] : headers) {
        if (key != name) continue;
        // Repeated headers pass when their values are identical. An absent header also returns
        // true, with `value` left empty.
        if (seen && text != value) return false;
        value = text;
        seen = true;
    }
    return true;
}

} // namespace

HttpRequestParser::Result HttpRequestParser::next(HttpRequest &request) {
    // A stage answers NeedMore both for want of bytes and to hand over to the
    // next stage; only a step that moved nothing waits for more input.
    while (true) {
        const qsizetype before = _pos;
        const Stage stage = _stage;
        const Result result = _step(request);
        if (result != Result::NeedMore) return result;
        if (_pos == before && _stage == stage) {
            // Consumed bytes are dropped only when the parser has to wait, so several requests in
            // one buffer are parsed by moving _pos, without shifting the rest each time.
            _compact();
            return result;
        }
    }
}

HttpRequestParser::Result HttpRequestParser::_step(HttpRequest &request) {
    Result result = Result::NeedMore;
    switch (_stage) {
    case Stage::Head:
        result = _head();
        break;
    case Stage::FixedBody:
        result = _fixedBody();
        break;
    case Stage::ChunkSize:
        result = _chunkSize();
        break;
    case Stage::ChunkData:
        result = _chunkData();
        break;
    case Stage::ChunkEnd:
        result = _chunkEnd();
        break;
    case Stage::Trailers:
        result = _trailers();
        break;
    case Stage::Failed:
        return Result::Bad;
    }
    if (result == Result::Complete) {
        // Leaves a fresh request behind and returns to Head, so bytes already buffered after this
        // request are read as the next one.
        request = std::exchange(_request, HttpRequest{});
        _stage = Stage::Head;
    }
    return result;
}

// Passes the reason through once; later calls to next() answer Bad from the Failed stage, even
// when the first answer was TooLarge.
HttpRequestParser::Result HttpRequestParser::_fail(Result result) {
    _stage = Stage::Failed;
    _buffer.clear();
    _pos = _scanned = 0;
    return result;
}

qsizetype HttpRequestParser::_lineEnd() {
    // Steps back one byte, since the last byte searched may be a CR whose LF has only now arrived.
    // With 5 bytes scanned, the search resumes at offset 4 from _pos.
    const qsizetype from = _pos + qMax<qsizetype>(0, _scanned - 1);
    const qsizetype end = _buffer.indexOf("\r\n", from);
    _scanned = end < 0 ? _buffer.size() - _pos : 0;
    return end;
}

void HttpRequestParser::_compact() {
    if (_pos == 0) return;
    _buffer.remove(0, _pos);
    _pos = 0;
}

HttpRequestParser::Result HttpRequestParser::_head() {
    // The blank line is four bytes long, so up to three of them may sit at the end of what was
    // already searched.
    const qsizetype from = _pos + qMax<qsizetype>(0, _scanned - 3);
    const qsizetype headEnd = _buffer.indexOf("\r\n\r\n", from);
    if (headEnd < 0) {
        _scanned = _buffer.size() - _pos;
        // The last three bytes may start the blank line; all before them is head.
        return _scanned - 3 > _limits.maxHeadBytes ? _fail(Result::TooLarge) : Result::NeedMore;
    }
    _scanned = 0;
    // The limit is checked here again because a complete head can arrive in one piece and skip the
    // check above.
    if (headEnd - _pos > _limits.maxHeadBytes) return _fail(Result::TooLarge);
    // Splitting at LF leaves a CR at the end of the lines, which trimmed() removes below.
    const QList<QByteArray> lines = _buffer.mid(_pos, headEnd - _pos).split('\n');
    _pos = headEnd + 4;

    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return _fail(Result::Bad);
    HttpRequest &request = _request;
    request = HttpRequest{};
    request.method = requestLine[0].toUpper();
    request.target = requestLine[1];
    request.version = requestLine[2];
    // Only targets that begin with a slash are accepted; "*" or a full URL is answered with Bad.
    if (!request.target.startsWith('/')) return _fail(Result::Bad);
    const qsizetype question = request.target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? request.target : request.target.left(question));
    if (question >= 0) request.query = parseFormQuery(request.target.mid(question + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) return _fail(Result::Bad);
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }

    // Framing that two parsers could read differently is refused.
    QByteArray coding, lengthText;
    if (!singleValue(request.headers, "transfer-encoding", coding) ||
        !singleValue(request.headers, "content-length", lengthText))
        return _fail(Result::Bad);
    if (!coding.isEmpty()) {
        // Chunked is the one coding understood, and a Content-Length beside it is refused because
        // the two could give different ends for the body.
        if (coding.toLower() != "chunked" || !lengthText.isEmpty()) return _fail(Result::Bad);
        _stage = Stage::ChunkSize;
        return Result::NeedMore;
    }
    _remaining = 0;
    if (!lengthText.isEmpty()) {
        if (!isDigits(lengthText)) return _fail(Result::Bad);
        // Eighteen digits are at most 999999999999999999, which fits a qint64, so the conversion
        // below cannot overflow.
        if (lengthText.size() > 18) return _fail(Result::TooLarge);
        _remaining = lengthText.toLongLong();
    }
    if (_remaining > _limits.maxBodyBytes) return _fail(Result::TooLarge);
    _stage = Stage::FixedBody;
    // Without a body _remaining is 0 and the request completes in this same step.
    return _fixedBody();
}

HttpRequestParser::Result HttpRequestParser::_fixedBody() {
    // Takes no more than the body still needs; further bytes belong to the next request and stay
    // in the buffer.
    const qint64 take = qMin<qint64>(_remaining, _buffer.size() - _pos);
    _request.body.append(_buffer.constData() + _pos, qsizetype(take));
    _pos += qsizetype(take);
    _remaining -= take;
    return _remaining == 0 ? Result::Complete : Result::NeedMore;
}

HttpRequestParser::Result HttpRequestParser::_chunkSize() {
    const qsizetype lineEnd = _lineEnd();
    if (lineEnd < 0) // the last byte may be the CR of the line end
        return _buffer.size() - _pos - 1 > _limits.maxChunkLineBytes ? _fail(Result::Bad) : Result::NeedMore;
    if (lineEnd - _pos > _limits.maxChunkLineBytes) return _fail(Result::Bad);
    QByteArray sizeText = _buffer.mid(_pos, lineEnd - _pos);
    _pos = lineEnd + 2;
    const qsizetype semicolon = sizeText.indexOf(';');
    if (semicolon >= 0) sizeText.truncate(semicolon); // extensions mean nothing here
    sizeText = sizeText.trimmed();
    if (sizeText.isEmpty()) return _fail(Result::Bad);
    // What the body may still take bounds the value digit by digit, so it cannot overflow.
    const qint64 room = _limits.maxBodyBytes - _request.body.size();
    qint64 size = 0;
    for (char c : sizeText) {
        const int digit = hexValue(c);
        if (digit < 0) return _fail(Result::Bad);
        // With room for 100 bytes, "65" gives 6, then 6 * 16 + 5 = 101, and is refused. Since
        // `room` shrinks by the chunks already stored, the limit holds for the whole body.
        size = size * 16 + digit;
        if (size > room) return _fail(Result::TooLarge);
    }
    if (size == 0) {
        _trailerBytes = 0;
        _stage = Stage::Trailers;
    } else {
        _remaining = size;
        _stage = Stage::ChunkData;
    }
    return Result::NeedMore;
}

HttpRequestParser::Result HttpRequestParser::_chunkData() {
    const qint64 take = qMin<qint64>(_remaining, _buffer.size() - _pos);
    _request.body.append(_buffer.constData() + _pos, qsizetype(take));
    _pos += qsizetype(take);
    _remaining -= take;
    if (_remaining == 0) _stage = Stage::ChunkEnd;
    return Result::NeedMore;
}

HttpRequestParser::Result HttpRequestParser::_chunkEnd() {
    // The CRLF after the data may arrive split, so nothing is consumed until both bytes are there.
    if (_buffer.size() - _pos < 2) return Result::NeedMore;
    if (_buffer.at(_pos) != '\r' || _buffer.at(_pos + 1) != '\n') return _fail(Result::Bad);
    _pos += 2;
    _stage = Stage::ChunkSize;
    return Result::NeedMore;
}

HttpRequestParser::Result HttpRequestParser::_trailers() {
    // Trailers are read past and dropped; an empty line ends them.
    while (true) {
        const qsizetype lineEnd = _lineEnd();
        // Without a line end yet, the last byte may be the CR of one.
        const qsizetype length = lineEnd < 0 ? qMax<qsizetype>(0, _buffer.size() - _pos - 1) : lineEnd - _pos;
        if (_trailerBytes + length > _limits.maxHeadBytes) return _fail(Result::TooLarge);
        if (lineEnd < 0) return Result::NeedMore;
        _pos = lineEnd + 2;
        if (length == 0) return Result::Complete;
        // The two extra bytes are the CRLF, so many short trailers also use up the limit.
        _trailerBytes += length + 2;
    }
}

} // namespace cv::backend
