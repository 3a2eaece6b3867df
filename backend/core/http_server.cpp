#include "core/http_server.h"

#include <QPointer>
#include <QTcpSocket>

namespace cv::backend {

// Bytes received on one connection and not yet parsed; a child of its socket.
struct ConnectionState : QObject {
    using QObject::QObject;
    QByteArray buffer;
};

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

enum class ParseResult { NeedMore, Complete, Bad, TooLarge };

// Reads a chunked body starting at `from`; on success `end` is the offset after it.
ParseResult parseChunked(const QByteArray &buffer, qsizetype from, qint64 maxBytes, QByteArray &body, qsizetype &end) {
    qsizetype pos = from;
    body.clear();
    while (true) {
        qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0) return ParseResult::NeedMore;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        int semicolon = sizeText.indexOf(';');
        if (semicolon >= 0) sizeText.truncate(semicolon);
        bool ok = false;
        qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) return ParseResult::Bad;
        if (body.size() + size > maxBytes) return ParseResult::TooLarge;
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailers end with an empty line.
            qsizetype trailerEnd = buffer.indexOf("\r\n", pos);
            while (trailerEnd >= 0 && trailerEnd != pos) {
                pos = trailerEnd + 2;
                trailerEnd = buffer.indexOf("\r\n", pos);
            }
            if (trailerEnd < 0) return ParseResult::NeedMore;
            end = trailerEnd + 2;
            return ParseResult::Complete;
        }
        if (buffer.size() < pos + size + 2) return ParseResult::NeedMore;
        body.append(buffer.constData() + pos, size);
        pos += size + 2;
    }
}

// Parses one request from the front of `buffer`; `consumed` is its length.
ParseResult parseRequest(const QByteArray &buffer, qint64 maxBody, HttpRequest &request, qsizetype &consumed) {
    qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return buffer.size() > kMaxHeadBytes ? ParseResult::TooLarge : ParseResult::NeedMore;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return ParseResult::Bad;
    request = HttpRequest{};
    request.method = requestLine[0].toUpper();
    request.target = requestLine[1];
    if (!request.target.startsWith('/')) return ParseResult::Bad;
    qsizetype question = request.target.indexOf('?');
    request.path = QString::fromLatin1(question < 0 ? request.target : request.target.left(question));
    if (question >= 0) request.query.setQuery(QString::fromLatin1(request.target.mid(question + 1)));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        qsizetype colon = line.indexOf(':');
        if (colon <= 0) return ParseResult::Bad;
        request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    const qsizetype bodyStart = headEnd + 4;
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        qsizetype end = 0;
        ParseResult result = parseChunked(buffer, bodyStart, maxBody, request.body, end);
        if (result == ParseResult::Complete) consumed = end;
        return result;
    }
    const QByteArray lengthText = request.header("content-length");
    qint64 length = 0;
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toLongLong(&ok);
        if (!ok || length < 0) return ParseResult::Bad;
    }
    if (length > maxBody) return ParseResult::TooLarge;
    if (buffer.size() - bodyStart < length) return ParseResult::NeedMore;
    request.body = buffer.mid(bodyStart, length);
    consumed = bodyStart + length;
    return ParseResult::Complete;
}

bool wantsKeepAlive(const HttpRequest &request, const QByteArray &version) {
    const QByteArray connection = request.header("connection").toLower();
    if (connection.contains("close")) return false;
    if (version == "HTTP/1.0") return connection.contains("keep-alive");
    return true;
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
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        if (!socket->peerAddress().isLoopback()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *state = new ConnectionState(socket);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
            state->buffer.append(socket->readAll());
            _serve(socket, state);
        });
    }
}

void HttpServer::_serve(QTcpSocket *socket, ConnectionState *state) {
    QPointer<QTcpSocket> guard(socket);
    while (guard && socket->state() == QAbstractSocket::ConnectedState) {
        HttpRequest request;
        qsizetype consumed = 0;
        ParseResult result = parseRequest(state->buffer, _maxBodyBytes, request, consumed);
        if (result == ParseResult::NeedMore) return;
        if (result != ParseResult::Complete) {
            HttpResponse failure = HttpResponse::error(result == ParseResult::TooLarge ? 413 : 400,
                                                       QStringLiteral("Malformed or oversized request"));
            socket->write(failure.serialize(false, false));
            socket->disconnectFromHost();
            state->buffer.clear();
            return;
        }
        const QByteArray head = state->buffer.left(state->buffer.indexOf("\r\n"));
        const QByteArray version = head.mid(head.lastIndexOf(' ') + 1).trimmed();
        state->buffer.remove(0, consumed);
        if (_upgradeHandler && !request.header("upgrade").isEmpty()) {
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            if (_upgradeHandler(socket, request)) {
                // The socket is the upgrade handler's now, lifetime included.
                disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                return;
            }
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] {
                state->buffer.append(socket->readAll());
                _serve(socket, state);
            });
        }
        const bool keepAlive = wantsKeepAlive(request, version);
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
            socket->disconnectFromHost();
            return;
        }
    }
}

} // namespace cv::backend
