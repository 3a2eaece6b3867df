/*
 * Cuts a byte stream that arrives in arbitrary pieces into STOMP frames. `feed` appends the new
 * bytes and runs a three-stage machine: skip newlines between frames, read the command and
 * headers, read the body, then start over. `_pos` marks the first unconsumed byte and `_scan` how
 * far the search for a terminator has come, so waiting for more data does not mean searching the
 * same bytes again. The first violation ends decoding for good: the buffer is dropped and later
 * calls return false.
 */
#include "data/services/live/stomp_decoder.h"

#include <algorithm>
#include <cstring>

namespace cv {

namespace {

// Removes one CR at most; a second one stays in the line, and the callers refuse it.
QByteArray withoutCarriageReturn(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

// A decimal length without sign, spaces or overflow; -1 when malformed.
qsizetype parseLength(const QString &text, qsizetype limit) {
    // Twelve digits reach at most 999999999999, so the sum below cannot overflow 64 bits.
    if (text.isEmpty() || text.size() > 12) return -1;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value > limit ? -2 : qsizetype(value);
}

} // namespace

// Keeps the first reason only, and returns false so that callers can fail in a single return.
bool StompDecoder::_fail(const QString &why) {
    if (_error.isEmpty()) _error = why;
    _buffer.clear();
    _pos = _scan = 0;
    return false;
}

bool StompDecoder::feed(const QByteArray &data, std::vector<StompFrame> &frames) {
    if (failed()) return false;
    _buffer.append(data);
    bool progress = true;
    // Runs until a step neither consumes a byte nor changes the stage, which means it waits for
    // more data. The stage has to count too: the step from newlines to headers leaves `_pos` where
    // it was.
    while (progress) {
        const qsizetype before = _pos;
        const Stage stageBefore = _stage;
        bool ok = true;
        switch (_stage) {
        case Stage::BetweenFrames:
            ok = _skipHeartbeats();
            break;
        case Stage::Headers:
            ok = _readHeaders();
            break;
        case Stage::Body:
            ok = _readBody(frames);
            break;
        }
        // Frames completed earlier in this call remain in `frames`.
        if (!ok) return false;
        progress = _pos != before || _stage != stageBefore;
    }
    // Drop consumed bytes once per feed, not once per frame.
    if (_pos > 0) {
        _buffer.remove(0, _pos);
        // `_scan` indexes the same buffer and moves along: with `_pos` 120 and `_scan` 150, they
        // become 0 and 30.
        _scan -= _pos;
        _pos = 0;
    }
    return true;
}

bool StompDecoder::_skipHeartbeats() {
    while (_pos < _buffer.size()) {
        const char c = _buffer[_pos];
        if (c == '\n') {
            ++_pos;
            ++_heartbeats;
        } else if (c == '\r') {
            if (_pos + 1 >= _buffer.size()) return true; // wait for the LF
            if (_buffer[_pos + 1] != '\n') return _fail(QStringLiteral("Stray carriage return between frames"));
            _pos += 2;
            ++_heartbeats;
        } else {
            _stage = Stage::Headers;
            // `_scan` is not kept up while newlines are skipped, so it is set anew before the
            // header search relies on it.
            _scan = _pos;
            return true;
        }
    }
    return true;
}

// The first empty line at or after `from`: the LF that starts LF LF or
// LF CR LF, with where the body begins. Scans once, up to the first match, so
// that a message of many frames is read in linear time.
qsizetype StompDecoder::_findHeaderEnd(qsizetype from, qsizetype &bodyStart) const {
    const char *data = _buffer.constData();
    const qsizetype size = _buffer.size();
    for (qsizetype at = from; at < size;) {
        const void *found = std::memchr(data + at, '\n', size_t(size - at));
        if (!found) return -1;
        const qsizetype lf = static_cast<const char *>(found) - data;
        if (lf + 1 < size && data[lf + 1] == '\n') {
            bodyStart = lf + 2;
            return lf;
        }
        if (lf + 2 < size && data[lf + 1] == '\r' && data[lf + 2] == '\n') {
            bodyStart = lf + 3;
            return lf;
        }
        at = lf + 1;
    }
    return -1;
}

bool StompDecoder::_readHeaders() {
    // The header section ends at the first empty line: LF LF or LF CR LF.
    qsizetype bodyStart = -1;
    const qsizetype end = _findHeaderEnd(std::max(_scan, _pos), bodyStart);
    if (end < 0) {
        // Checked while the end is still missing, so a peer that never sends an empty line cannot
        // grow the buffer without bound.
        if (_buffer.size() - _pos > _limits.maxHeaderBytes) return _fail(QStringLiteral("STOMP headers too large"));
        // A terminator may straddle the end of what has arrived.
        _scan = std::max(_pos, _buffer.size() - 2);
        return true;
    }
    // The end may arrive in the same piece as the excess, in which case the check above never ran.
    if (bodyStart - _pos > _limits.maxHeaderBytes) return _fail(QStringLiteral("STOMP headers too large"));

    const QList<QByteArray> lines = _buffer.mid(_pos, end - _pos).split('\n');
    if (lines.size() - 1 > _limits.maxHeaderCount) return _fail(QStringLiteral("Too many STOMP headers"));
    StompFrame frame;
    const QByteArray command = withoutCarriageReturn(lines.first());
    if (command.isEmpty() || command.contains('\r') || command.contains('\0'))
        return _fail(QStringLiteral("Malformed STOMP command"));
    frame.command = QString::fromUtf8(command);
    const bool raw = stompCommandSkipsEscaping(frame.command);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCarriageReturn(lines[i]);
        // Only the first colon separates, so "a:b:c" gives the name "a" and the value "b:c".
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.contains('\r')) return _fail(QStringLiteral("Malformed STOMP header line"));
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1);
        if (raw) {
            frame.headers.append({QString::fromUtf8(name), QString::fromUtf8(value)});
            continue;
        }
        auto unescapedName = unescapeStompHeader(name);
        auto unescapedValue = unescapeStompHeader(value);
        if (!unescapedName || !unescapedValue) return _fail(QStringLiteral("Invalid escape in STOMP header"));
        frame.headers.append({*unescapedName, *unescapedValue});
    }

    // Cleared for each frame, or the length of the previous one would apply to a frame without the
    // header.
    _contentLength = -1;
    if (auto length = frame.header(QStringLiteral("content-length"))) {
        _contentLength = parseLength(length->trimmed(), _limits.maxBodyBytes);
        if (_contentLength == -2) return _fail(QStringLiteral("STOMP body too large"));
        if (_contentLength < 0) return _fail(QStringLiteral("Malformed STOMP content-length"));
    }
    _frame = std::move(frame);
    _pos = bodyStart;
    _scan = bodyStart;
    _stage = Stage::Body;
    return true;
}

bool StompDecoder::_readBody(std::vector<StompFrame> &frames) {
    qsizetype terminator = -1;
    if (_contentLength >= 0) {
        // One byte more for the closing NUL: with length 5 and `_pos` 40, the body is 40 to 44 and
        // the NUL must be at 45. A declared length lets the body contain NUL bytes itself.
        if (_buffer.size() - _pos < _contentLength + 1) return true;
        terminator = _pos + _contentLength;
        if (_buffer[terminator] != '\0')
            return _fail(QStringLiteral("STOMP frame not terminated after content-length"));
    } else {
        terminator = _buffer.indexOf('\0', std::max(_scan, _pos));
        if (terminator < 0) {
            if (_buffer.size() - _pos > _limits.maxBodyBytes) return _fail(QStringLiteral("STOMP body too large"));
            // All bytes so far are free of NUL, so the next search starts with the new ones.
            _scan = _buffer.size();
            return true;
        }
        if (terminator - _pos > _limits.maxBodyBytes) return _fail(QStringLiteral("STOMP body too large"));
    }
    _frame.body = _buffer.mid(_pos, terminator - _pos);
    frames.push_back(std::move(_frame));
    // The moved-from frame is replaced by an empty one, so nothing carries over into the next.
    _frame = {};
    _pos = terminator + 1;
    _scan = _pos;
    _stage = Stage::BetweenFrames;
    return true;
}

} // namespace cv
