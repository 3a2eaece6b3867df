/*
 * Accepts loopback connections and answers their requests one after another on the same socket.
 * Arriving bytes go to the connection's parser, and _serve() then takes out complete requests
 * until it needs more input. A request passes the Host check first, then may be offered to the
 * upgrade handler, and otherwise goes to the normal handler, whose exceptions become error
 * responses. The parser state is a child of the socket, so both end together.
 */
#include "core/http_server.h"

#include "core/http_request_parser.h"

#include <QPointer>
#include <QTcpSocket>

namespace cv::backend {

// The parser of one connection; a child of its socket.
struct ConnectionState : QObject {
    using QObject::QObject;
    HttpRequestParser parser;
};

namespace {

bool wantsKeepAlive(const HttpRequest &request) {
    const QByteArray connection = request.header("connection").toLower();
    // "close" wins over "keep-alive" when both are named. Without either, HTTP/1.0 closes and
    // other versions stay open.
    if (connection.contains("close")) return false;
    if (request.version == "HTTP/1.0") return connection.contains("keep-alive");
    return true;
}

// A page in the user's browser can rebind its own name to a loopback address;
// its requests then carry that name. Only loopback names, optionally with the
// port this server listens on, are served.
int hostStatus(const HttpRequest &request, const QHostAddress &address, quint16 port) {
    QByteArray host;
    int count = 0;
    for (const auto &[name, value] : request.headers)
        if (name == "host") host = value, ++count;
    if (count != 1 || host.isEmpty()) return 400;
    host = host.toLower();
    // When listening on 8080, "localhost:8080" becomes "localhost" and matches. With another port
    // the suffix stays, so the comparison fails and gives 421.
    const QByteArray portSuffix = ':' + QByteArray::number(port);
    if (host.endsWith(portSuffix)) host.chop(portSuffix.size());
    QByteArray own = address.toString().toLatin1();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) own = '[' + own + ']';
    for (const QByteArray &name : {QByteArray("localhost"), QByteArray("127.0.0.1"), QByteArray("[::1]"), own})
        if (host == name) return 0;
    return 421;
}

} // namespace

HttpServer::HttpServer(QObject *parent) : QObject(parent) {
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::_accept);
}

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
    if (!address.isLoopback()) return false; // a stand-in never leaves this machine
    return _server.listen(address, port);
}

void HttpServer::_accept() {
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *state = new ConnectionState(socket);
        // The limit is copied at accept time; changing it later affects new connections only.
        state->parser.setMaxBodyBytes(_maxBodyBytes);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        _watch(socket, state);
    }
}

void HttpServer::_watch(QTcpSocket *socket, ConnectionState *state) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
        state->parser.feed(socket->readAll());
        _serve(socket, state);
    });
}

void HttpServer::_serve(QTcpSocket *socket, ConnectionState *state) {
    // A handler may cause the socket to be deleted while it runs; the guard turns null then, and
    // `state` is gone with it.
    QPointer<QTcpSocket> guard(socket);
    while (guard && socket->state() == QAbstractSocket::ConnectedState) {
        HttpRequest request;
        const HttpRequestParser::Result result = state->parser.next(request);
        if (result == HttpRequestParser::Result::NeedMore) return;
        if (result != HttpRequestParser::Result::Complete) {
            _refuse(socket, result == HttpRequestParser::Result::TooLarge ? 413 : 400,
                    QStringLiteral("Malformed or oversized request"));
            return;
        }
        if (const int status = hostStatus(request, _server.serverAddress(), _server.serverPort())) {
            _refuse(socket, status, QStringLiteral("Only loopback host names are served"));
            return;
        }
        if (_upgradeHandler && !request.header("upgrade").isEmpty()) {
            // Reading stops before the handler is asked, so that data arriving after a takeover is
            // not fed to the HTTP parser.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            if (_upgradeHandler(socket, request)) {
                // The socket is the upgrade handler's now, lifetime included.
                disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                return;
            }
            // The handler declined: reading resumes and this request goes on to the normal
            // handler.
            _watch(socket, state);
        }
        const bool keepAlive = wantsKeepAlive(request);
        HttpResponse response;
        try {
            response = _handler ? _handler(request) : HttpResponse::error(404, QStringLiteral("Not found"));
        } catch (const HttpError &error) {
            response = HttpResponse::error(error.status, error.message);
            response.headers.append(error.headers);
        } catch (const std::exception &) {
            response = HttpResponse::error(500, QStringLiteral("Internal error"));
        }
        if (!guard) return;
        socket->write(response.serialize(keepAlive, request.method == "HEAD"));
        if (!keepAlive) {
            // Closes only after the pending response bytes have been written.
            socket->disconnectFromHost();
            return;
        }
    }
}

void HttpServer::_refuse(QTcpSocket *socket, int status, const QString &message) {
    // The rest of the stream cannot be framed any more: answer and close.
    socket->write(HttpResponse::error(status, message).serialize(false, false));
    socket->disconnectFromHost();
}

} // namespace cv::backend
