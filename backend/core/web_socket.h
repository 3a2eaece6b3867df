#pragma once
// The server side of RFC 6455 on a socket that the HTTP layer hands over after
// reading the upgrade request: the handshake answer, then framing (masked
// client frames read by WebSocketReader, ping/pong, the closing handshake).
// Text and binary messages both arrive as bytes through `message`.

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include "core/http_message.h"
#include "core/web_socket_reader.h"

class QTcpSocket;

namespace cv::backend {

class WebSocketConnection : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = WebSocketReader::kMaxMessageBytes;

    // Whether the request is a well-formed version 13 WebSocket handshake.
    static bool isHandshake(const HttpRequest &request);
    // The "Sec-WebSocket-Accept" value for a client key.
    static QByteArray acceptKey(const QByteArray &clientKey);

    // Answers the handshake (101) and takes the socket, which becomes its child.
    // `subprotocol` is echoed when not empty.
    WebSocketConnection(QTcpSocket *socket, const HttpRequest &handshake, const QByteArray &subprotocol,
                        QObject *parent = nullptr);

    void sendText(const QByteArray &utf8);
    // Starts the closing handshake; the socket goes once the peer answers or
    // after a short wait.
    void close(quint16 code = 1000, const QByteArray &reason = {});
    bool isOpen() const { return _open; }

signals:
    void message(const QByteArray &data);
    // Once, when the connection is gone for whatever reason.
    void closed();

private:
    void _read();
    void _handleClose(const QByteArray &payload);
    void _writeFrame(quint8 opcode, const QByteArray &payload);
    void _fail(quint16 code, const QByteArray &reason);
    void _finish();

    QTcpSocket *_socket;
    WebSocketReader _reader;
    bool _open = true;
    bool _closeSent = false;
    bool _finished = false;
    QTimer _closeTimer;
};

} // namespace cv::backend
