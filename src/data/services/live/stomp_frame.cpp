/*
 * Looks up and sets the headers of a frame, turns header text into its escaped form and back, and
 * writes a whole frame as bytes. encodeStompFrame() brings the parts together:
 * stompCommandSkipsEscaping() decides whether each header goes through escapeStompHeader() or
 * rawHeaderText(), then come the length, a blank line, the body and the closing NUL.
 * unescapeStompHeader() is the way back for a single name or value.
 */
#include "data/services/live/stomp_frame.h"

namespace cv {

std::optional<QString> StompFrame::header(const QString &name) const {
    for (const auto &[key, value] : headers)
        if (key == name) return value;
    return std::nullopt;
}

QString StompFrame::headerOr(const QString &name, const QString &fallback) const {
    return header(name).value_or(fallback);
}

// Changes the first entry of that name, the one header() returns, and leaves later duplicates as
// they are; a new name goes to the end.
void StompFrame::setHeader(const QString &name, const QString &value) {
    for (auto &[key, existing] : headers) {
        if (key == name) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

bool stompCommandSkipsEscaping(const QString &command) {
    return command == QLatin1String("CONNECT") || command == QLatin1String("CONNECTED");
}

QByteArray escapeStompHeader(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    // Going byte by byte is enough, because all bytes of a multi-byte UTF-8 character are 0x80 or
    // above and match none of these cases. The text a:b becomes a\cb.
    for (char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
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

std::optional<QString> unescapeStompHeader(const QByteArray &raw) {
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the byte after the backslash, so two backslashes followed by n give one
        // backslash and an n, not a line break. A backslash at the very end has no partner and
        // fails.
        if (++i >= raw.size()) return std::nullopt;
        switch (raw[i]) {
        case '\\':
            out += '\\';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 'c':
            out += ':';
            break;
        default:
            return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

namespace {

QByteArray rawHeaderText(const QString &text, bool isName) {
    const QByteArray utf8 = text.toUtf8();
    // Unescaped headers cannot carry line breaks, and a name cannot carry the
    // separator: either would let one header's text forge another header.
    if (utf8.contains('\r') || utf8.contains('\n') || (isName && utf8.contains(':')))
        throw StompEncodeError("STOMP header cannot be written without escaping");
    return utf8;
}

} // namespace

QByteArray encodeStompFrame(const StompFrame &frame) {
    const bool raw = stompCommandSkipsEscaping(frame.command);
    const QByteArray command = frame.command.toUtf8();
    if (command.isEmpty() || command.contains('\n') || command.contains('\r') || command.contains('\0'))
        throw StompEncodeError("Invalid STOMP command");
    QByteArray out = command;
    out += '\n';
    for (const auto &[name, value] : frame.headers) {
        // The length is always the body's true one, written below.
        if (name == QLatin1String("content-length")) continue;
        out += raw ? rawHeaderText(name, true) : escapeStompHeader(name);
        out += ':';
        out += raw ? rawHeaderText(value, false) : escapeStompHeader(value);
        out += '\n';
    }
    if (!frame.body.isEmpty()) {
        out += "content-length:";
        out += QByteArray::number(frame.body.size());
        out += '\n';
    }
    out += '\n';
    out += frame.body;
    // Added as a char, since a string literal holding only a NUL counts as empty and would add
    // nothing.
    out += '\0';
    return out;
}

} // namespace cv
