#pragma once
// A small HTTP/1.1 server on QTcpServer: keep-alive, Content-Length and
// chunked request bodies (parsed by HttpRequestParser), one handler for every
// request. It accepts loopback peers only, and only requests whose Host is a
// loopback name (421 otherwise). A later WebSocket endpoint takes over its
// socket through the upgrade handler.

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>

#include "core/http_message.h"

class QTcpSocket;

namespace cv::backend {

struct ConnectionState;

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;
    // Gets requests that carry "Upgrade" (the WebSocket handshake of "/ws");
    // returns true when it took the socket, which it then answers and owns,
    // or false to answer through the normal handler. The handshake request
    // has been read from the socket already.
    using UpgradeHandler = std::function<bool(QTcpSocket *, const HttpRequest &)>;

    explicit HttpServer(QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QHostAddress address() const { return _server.serverAddress(); }
    QString errorString() const { return _server.errorString(); }
    void close() { _server.close(); }

    void setHandler(Handler handler) { _handler = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { _upgradeHandler = std::move(handler); }
    void setMaxBodyBytes(qint64 bytes) { _maxBodyBytes = bytes; }

private:
    void _accept();
    void _watch(QTcpSocket *socket, ConnectionState *state);
    void _serve(QTcpSocket *socket, ConnectionState *state);
    void _refuse(QTcpSocket *socket, int status, const QString &message);

    QTcpServer _server;
    Handler _handler;
    UpgradeHandler _upgradeHandler;
    qint64 _maxBodyBytes = 64ll * 1024 * 1024;
};

} // namespace cv::backend
