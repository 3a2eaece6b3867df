#include "core/web_socket.h"

#include <QCryptographicHash>
#include <QStringDecoder>
#include <QTcpSocket>

namespace cv::backend {

namespace {

constexpr quint8 kContinuation = 0x0, kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xA;

bool headerHasToken(const QByteArray &value, const QByteArray &token) {
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().toLower() == token) return true;
    return false;
}

bool isValidUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes).operator QString();
    return !decoder.hasError();
}

} // namespace

bool WebSocketConnection::isHandshake(const HttpRequest &request) {
    const auto key = QByteArray::fromBase64(request.header("sec-websocket-key"));
    return request.method == "GET" && headerHasToken(request.header("upgrade"), "websocket") &&
           headerHasToken(request.header("connection"), "upgrade") &&
           request.header("sec-websocket-version").trimmed() == "13" && key.size() == 16;
}

QByteArray WebSocketConnection::acceptKey(const QByteArray &clientKey) {
    return QCryptographicHash::hash(clientKey.trimmed() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

WebSocketConnection::WebSocketConnection(QTcpSocket *socket, const HttpRequest &handshake,
                                         const QByteArray &subprotocol, QObject *parent)
    : QObject(parent), _socket(socket) {
    socket->setParent(this);
    QByteArray answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        acceptKey(handshake.header("sec-websocket-key")) + "\r\n";
    if (!subprotocol.isEmpty()) answer += "Sec-WebSocket-Protocol: " + subprotocol + "\r\n";
    socket->write(answer + "\r\n");

    _closeTimer.setSingleShot(true);
    _closeTimer.setInterval(2000);
    connect(&_closeTimer, &QTimer::timeout, this, [this] { _socket->abort(); });
    connect(socket, &QTcpSocket::readyRead, this, &WebSocketConnection::_read);
    connect(socket, &QTcpSocket::disconnected, this, &WebSocketConnection::_finish);
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &WebSocketConnection::_read, Qt::QueuedConnection);
}

void WebSocketConnection::sendText(const QByteArray &utf8) {
    if (_open) _writeFrame(kText, utf8);
}

void WebSocketConnection::close(quint16 code, const QByteArray &reason) {
    if (!_open) return;
    _open = false;
    QByteArray payload;
    payload.append(char(code >> 8)).append(char(code & 0xff)).append(reason.left(123));
    _writeFrame(kClose, payload);
    _closeSent = true;
    _closeTimer.start();
}

void WebSocketConnection::_writeFrame(quint8 opcode, const QByteArray &payload) {
    if (_socket->state() != QAbstractSocket::ConnectedState) return;
    QByteArray head;
    head.append(char(0x80 | opcode)); // server frames are never fragmented nor masked
    const quint64 size = quint64(payload.size());
    if (size < 126) {
        head.append(char(size));
    } else if (size <= 0xffff) {
        head.append(char(126)).append(char(size >> 8)).append(char(size & 0xff));
    } else {
        head.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            head.append(char((size >> shift) & 0xff));
    }
    _socket->write(head + payload);
}

void WebSocketConnection::_fail(quint16 code, const QByteArray &reason) {
    _buffer.clear();
    if (_open) close(code, reason);
}

void WebSocketConnection::_read() {
    _buffer.append(_socket->readAll());
    while (!_finished && _parseFrame()) {
    }
}

bool WebSocketConnection::_parseFrame() {
    if (_buffer.size() < 2) return false;
    const auto *bytes = reinterpret_cast<const quint8 *>(_buffer.constData());
    const bool fin = bytes[0] & 0x80;
    const quint8 opcode = bytes[0] & 0x0f;
    const bool masked = bytes[1] & 0x80;
    quint64 size = bytes[1] & 0x7f;
    qsizetype offset = 2;
    if (bytes[0] & 0x70) return _fail(1002, "reserved bits set"), false;
    if (!masked) return _fail(1002, "client frames must be masked"), false;
    if (size == 126) {
        if (_buffer.size() < 4) return false;
        size = (quint64(bytes[2]) << 8) | bytes[3];
        offset = 4;
    } else if (size == 127) {
        if (_buffer.size() < 10) return false;
        size = 0;
        for (int i = 0; i < 8; ++i)
            size = (size << 8) | bytes[2 + i];
        offset = 10;
    }
    const bool control = opcode & 0x8;
    if (control && (!fin || size > 125)) return _fail(1002, "bad control frame"), false;
    if (size > quint64(kMaxMessageBytes) || quint64(_fragments.size()) + size > quint64(kMaxMessageBytes))
        return _fail(1009, "message too large"), false;
    if (quint64(_buffer.size()) < offset + 4 + size) return false;

    const QByteArray mask = _buffer.mid(offset, 4);
    QByteArray payload = _buffer.mid(offset + 4, qsizetype(size));
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(payload[i] ^ mask[i % 4]);
    _buffer.remove(0, offset + 4 + qsizetype(size));

    if (control) {
        _handleControl(opcode, payload);
        return true;
    }
    if (opcode == kContinuation) {
        if (_fragmentOpcode == 0) return _fail(1002, "continuation without a message"), false;
        _fragments.append(payload);
    } else if (opcode == kText || opcode == kBinary) {
        if (_fragmentOpcode != 0) return _fail(1002, "new message inside a fragmented one"), false;
        _fragmentOpcode = opcode;
        _fragments = payload;
    } else {
        return _fail(1002, "unknown opcode"), false;
    }
    if (!fin) return true;
    const QByteArray data = std::exchange(_fragments, {});
    const quint8 kind = std::exchange(_fragmentOpcode, 0);
    if (kind == kText && !isValidUtf8(data)) return _fail(1007, "text is not UTF-8"), false;
    if (_open) emit message(data);
    return true;
}

void WebSocketConnection::_handleControl(quint8 opcode, const QByteArray &payload) {
    if (opcode == kPing) {
        if (_open) _writeFrame(kPong, payload);
    } else if (opcode == kClose) {
        if (!_closeSent) {
            // Echo the peer's status code, then end the TCP connection (the server closes first).
            _open = false;
            _writeFrame(kClose, payload.left(2));
            _closeSent = true;
        }
        _socket->disconnectFromHost();
    } else if (opcode != kPong) {
        _fail(1002, "unknown control opcode");
    }
}

void WebSocketConnection::_finish() {
    if (_finished) return;
    _finished = true;
    _open = false;
    _closeTimer.stop();
    emit closed();
    deleteLater();
}

} // namespace cv::backend
