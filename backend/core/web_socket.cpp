#include "core/web_socket.h"

#include <QCryptographicHash>
#include <QTcpSocket>

namespace cv::backend {

namespace {

constexpr quint8 kText = 0x1, kClose = 0x8, kPong = 0xA;

bool headerHasToken(const QByteArray &value, const QByteArray &token) {
    for (const QByteArray &part : value.split(','))
        if (part.trimmed().toLower() == token) return true;
    return false;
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
    if (_open) close(code, reason);
}

void WebSocketConnection::_read() {
    _reader.feed(_socket->readAll());
    while (!_finished) {
        WebSocketReader::Event event = _reader.next();
        switch (event.kind) {
        case WebSocketReader::Event::Kind::NeedMore:
            return;
        case WebSocketReader::Event::Kind::Failure:
            _fail(event.status, event.reason);
            return;
        case WebSocketReader::Event::Kind::Message:
            if (_open) emit message(event.data);
            break;
        case WebSocketReader::Event::Kind::Ping:
            if (_open) _writeFrame(kPong, event.data);
            break;
        case WebSocketReader::Event::Kind::Pong:
            break;
        case WebSocketReader::Event::Kind::Close:
            _handleClose(event.data);
            break;
        }
    }
}

void WebSocketConnection::_handleClose(const QByteArray &payload) {
    if (!_closeSent) {
        // Echo the peer's status code, then end the TCP connection (the server closes first).
        _open = false;
        _writeFrame(kClose, payload.left(2));
        _closeSent = true;
    }
    _socket->disconnectFromHost();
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
