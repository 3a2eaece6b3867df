#include "core/web_socket_reader.h"

#include <QStringDecoder>

namespace cv::backend {

namespace {

constexpr quint8 kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA;

bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes).operator QString();
    return !decoder.hasError();
}

WebSocketReader::Event eventOf(WebSocketReader::Event::Kind kind, QByteArray data = {}) {
    WebSocketReader::Event event;
    event.kind = kind;
    event.data = std::move(data);
    return event;
}

} // namespace

void WebSocketReader::feed(const QByteArray &bytes) {
    if (_failed) return;
    if (_pos > 0) {
        _buffer.remove(0, _pos);
        _pos = 0;
    }
    _buffer.append(bytes);
}

WebSocketReader::Event WebSocketReader::_fail(quint16 status, const QByteArray &reason) {
    _failed = true;
    _failStatus = status;
    _failReason = reason;
    _buffer.clear();
    _fragments.clear();
    _pos = 0;
    return {Event::Kind::Failure, {}, status, reason};
}

WebSocketReader::Event WebSocketReader::next() {
    while (true) {
        if (_failed) return {Event::Kind::Failure, {}, _failStatus, _failReason};
        const qsizetype available = _buffer.size() - _pos;
        if (available < 2) return {};
        const auto *bytes = reinterpret_cast<const quint8 *>(_buffer.constData() + _pos);
        const bool fin = bytes[0] & 0x80;
        const quint8 opcode = bytes[0] & 0x0f;
        const bool masked = bytes[1] & 0x80;
        quint64 size = bytes[1] & 0x7f;
        qsizetype offset = 2;
        if (bytes[0] & 0x70) return _fail(1002, "reserved bits set");
        if (!masked) return _fail(1002, "client frames must be masked");
        if (size == 126) {
            if (available < 4) return {};
            size = (quint64(bytes[2]) << 8) | bytes[3];
            offset = 4;
        } else if (size == 127) {
            if (available < 10) return {};
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | bytes[2 + i];
            offset = 10;
        }
        const bool control = opcode & 0x8;
        if (control && (!fin || size > 125)) return _fail(1002, "bad control frame");
        // Both sides of each comparison stay far below 2^64, whatever the peer sent.
        if (size > quint64(kMaxMessageBytes) || quint64(_fragments.size()) + size > quint64(kMaxMessageBytes))
            return _fail(1009, "message too large");
        if (quint64(available) < quint64(offset) + 4 + size) return {};

        const char *mask = _buffer.constData() + _pos + offset;
        QByteArray payload(_buffer.constData() + _pos + offset + 4, qsizetype(size));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload[i] ^ mask[i % 4]);
        _pos += offset + 4 + qsizetype(size);

        if (control) {
            if (opcode == kPing) return eventOf(Event::Kind::Ping, payload);
            if (opcode == kPong) return eventOf(Event::Kind::Pong, payload);
            if (opcode == kClose) return eventOf(Event::Kind::Close, payload);
            return _fail(1002, "unknown control opcode");
        }
        if (opcode == kContinuation) {
            if (_fragmentOpcode == 0) return _fail(1002, "continuation without a message");
            _fragments.append(payload);
        } else if (opcode == kText || opcode == kBinary) {
            if (_fragmentOpcode != 0) return _fail(1002, "new message inside a fragmented one");
            _fragmentOpcode = opcode;
            _fragments = payload;
        } else {
            return _fail(1002, "unknown opcode");
        }
        if (!fin) continue;
        QByteArray data = std::exchange(_fragments, {});
        const quint8 kind = std::exchange(_fragmentOpcode, 0);
        if (kind == kText && !isValidUtf8(data)) return _fail(1007, "text is not UTF-8");
        return eventOf(Event::Kind::Message, std::move(data));
    }
}

} // namespace cv::backend
