/*
 * Converts between STOMP frames and bytes. Encoding writes the command, headers and body with a
 * closing NUL. Decoding is incremental: the parser collects bytes across calls, takes out each
 * frame once it is complete and keeps the rest for the next call. A malformed or oversized frame
 * puts the parser into a lasting error state, since the start of the next frame can no longer be
 * found reliably.
 */
#include "core/stomp_codec.h"

namespace cv::backend {

namespace {

// CONNECT and CONNECTED headers travel unescaped (STOMP 1.2, for 1.0 peers).
bool skipsEscaping(const QByteArray &command) { return command == "CONNECT" || command == "CONNECTED"; }

// Works through the text once, so the backslashes it adds are not escaped again: "a:b" becomes
// "a\cb".
QByteArray escape(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case ':':
            out += "\\c";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::optional<QByteArray> unescape(const QByteArray &raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        // Steps on to the character after the backslash; a backslash at the very end has none and
        // makes the header invalid.
        if (++i >= raw.size()) return std::nullopt;
        switch (raw[i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'c':
            out += ':';
            break;
        default:
            return std::nullopt; // undefined escapes are fatal in 1.2
        }
    }
    return out;
}

} // namespace

std::optional<QByteArray> StompMessage::header(const QByteArray &name) const {
    // When a header is repeated, the first one counts.
    for (const auto &[key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

QByteArray StompMessage::headerOr(const QByteArray &name, const QByteArray &fallback) const {
    return header(name).value_or(fallback);
}

QByteArray encodeStomp(const StompMessage &frame) {
    const bool raw = skipsEscaping(frame.command);
    QByteArray out = frame.command + '\n';
    for (const auto &[name, value] : frame.headers) {
        // A length set by the caller is dropped; the one written below is taken from the body
        // itself, so the two cannot disagree.
        if (name == "content-length") continue;
        out += (raw ? name : escape(name)) + ':' + (raw ? value : escape(value)) + '\n';
    }
    if (!frame.body.isEmpty()) out += "content-length:" + QByteArray::number(frame.body.size()) + '\n';
    out += '\n';
    out += frame.body;
    out += '\0';
    return out;
}

StompParser::Step StompParser::_fail(const QString &why) {
    _error = why;
    _buffer.clear();
    return Step::Failed;
}

bool StompParser::feed(const QByteArray &bytes, QList<StompMessage> &out) {
    // Once failed, the parser refuses all further input; _fail has also emptied the buffer.
    if (!_error.isEmpty()) return false;
    _buffer.append(bytes);
    while (true) {
        StompMessage frame;
        switch (_next(frame)) {
        case Step::Done:
            out.append(std::move(frame));
            break;
        case Step::NeedMore:
            return true;
        case Step::Failed:
            return false;
        }
    }
}

StompParser::Step StompParser::_next(StompMessage &frame) {
    // Heart-beats: line ends between frames.
    qsizetype start = 0;
    while (start < _buffer.size() && (_buffer[start] == '\n' || _buffer[start] == '\r'))
        ++start;
    _buffer.remove(0, start);
    if (_buffer.isEmpty()) return Step::NeedMore;

    // Finds the blank line that ends the head, with either kind of line end. The earlier one
    // counts, as a later one may belong to the body.
    const qsizetype headEnd = [&] {
        const qsizetype lf = _buffer.indexOf("\n\n");
        const qsizetype crlf = _buffer.indexOf("\r\n\r\n");
        if (lf < 0) return crlf;
        return crlf < 0 ? lf : std::min(lf, crlf);
    }();
    if (headEnd < 0) {
        if (_buffer.size() > kMaxFrameBytes) return _fail(QStringLiteral("frame head too large"));
        return Step::NeedMore;
    }
    // headEnd is the line end of the last head line, so the second '\n' from there closes the
    // blank line. In "SEND\na:b\n\nhi" headEnd is 8, the two line ends are at 8 and 9, and the
    // body starts at 10.
    const qsizetype bodyStart = _buffer.indexOf('\n', _buffer.indexOf('\n', headEnd) + 1) + 1;
    QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r')) line.chop(1);
    frame.command = lines.takeFirst();
    if (frame.command.isEmpty()) return _fail(QStringLiteral("empty command"));
    const bool raw = skipsEscaping(frame.command);
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // A colon at 0 would mean an empty name. Only the first colon splits the line, so a value
        // may contain more of them or be empty.
        if (colon <= 0) return _fail(QStringLiteral("malformed header line"));
        auto name = raw ? std::optional(line.left(colon)) : unescape(line.left(colon));
        auto value = raw ? std::optional(line.mid(colon + 1)) : unescape(line.mid(colon + 1));
        if (!name || !value) return _fail(QStringLiteral("undefined escape sequence in a header"));
        frame.headers.append({*name, *value});
    }
    qsizetype end = -1;
    if (const auto length = frame.header("content-length")) {
        bool ok = false;
        const qint64 size = length->toLongLong(&ok);
        if (!ok || size < 0 || size > kMaxFrameBytes) return _fail(QStringLiteral("bad content-length"));
        // The extra byte is the closing NUL. Nothing has been removed from the frame yet, so the
        // next call parses it again from its command.
        if (_buffer.size() < bodyStart + size + 1) return Step::NeedMore;
        if (_buffer[bodyStart + size] != '\0')
            return _fail(QStringLiteral("frame does not end after its content-length"));
        end = bodyStart + size;
    } else {
        // Without a content-length the body ends at the first NUL, so a body that contains NUL
        // bytes needs the header.
        end = _buffer.indexOf('\0', bodyStart);
        if (end < 0) {
            if (_buffer.size() > kMaxFrameBytes) return _fail(QStringLiteral("frame too large"));
            return Step::NeedMore;
        }
    }
    frame.body = _buffer.mid(bodyStart, end - bodyStart);
    // Takes the closing NUL along; what remains is the start of the next frame.
    _buffer.remove(0, end + 1);
    return Step::Done;
}

} // namespace cv::backend
