/*
 * Waits on a local port for one browser redirect and answers it with a page. Each connection
 * gathers bytes until a request head is complete, and _handle then either turns it away or keeps
 * its socket and resolves the shared result. waitForRedirect resumes on that result or on a timer.
 * After a redirect the server stays open, so the owner has to call respondAndClose to finish the
 * browser's request.
 */
#include "data/services/auth/loopback_redirect_server.h"

#include <QHostAddress>
#include <QUrl>

#include "data/services/api/http_transport.h"
#include "util/clock.h"

namespace cv {

namespace {
// A browser's redirect is a short GET; anything larger is not ours.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

// The answer page is self-contained: the browser keeps no copy, sends no
// address onwards, loads nothing and runs only the page's own inline parts.
const char *const kPageHeaders = "Cache-Control: no-store\r\n"
                                 "Pragma: no-cache\r\n"
                                 "Referrer-Policy: no-referrer\r\n"
                                 "X-Content-Type-Options: nosniff\r\n"
                                 "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; "
                                 "script-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'; "
                                 "frame-ancestors 'none'\r\n";

// The empty body and the close header tell the browser that the answer is complete.
// disconnectFromHost still sends what was written before it closes.
void answerNotFound(QTcpSocket *socket) {
    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}
} // namespace

LoopbackRedirectServer::LoopbackRedirectServer(QString expectedState)
    : _server(std::make_unique<QTcpServer>()), _expectedState(std::move(expectedState)) {
    // Port 0 lets the system choose a free port, which redirectUri reads back afterwards.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        throw TransportError("Cannot listen on the loopback address: " + _server->errorString().toStdString());
    QObject::connect(_server.get(), &QTcpServer::newConnection, _server.get(), [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (auto *socket = _server->nextPendingConnection())
            _accept(socket);
    });
}

LoopbackRedirectServer::~LoopbackRedirectServer() { close(); }

QString LoopbackRedirectServer::redirectUri() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

void LoopbackRedirectServer::_accept(QTcpSocket *socket) {
    socket->setParent(_server.get());
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared by the copies of the handler, because a head may arrive in pieces: "GET /?sta" is
    // kept until a later read brings the blank line that ends it.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            // The limit applies while the end of the head is still missing, so a peer that sends
            // on without a blank line cannot grow the buffer at will.
            if (buffer->size() > kMaxRequestHead) socket->abort();
            return;
        }
        const QByteArray head = buffer->left(end);
        buffer->clear();
        _handle(socket, head);
    });
}

// For "GET /?state=abc&code=xyz HTTP/1.1" the second part is "/?state=abc&code=xyz"; the host is
// put in front just to make it parse as a URL. A settled result, by redirect or by timeout, turns
// later requests into 404.
void LoopbackRedirectServer::_handle(QTcpSocket *socket, const QByteArray &head) {
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (_redirect.isSettled() || requestLine.size() < 2 || requestLine[0] != "GET") return answerNotFound(socket);
    const QUrl target(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(requestLine[1]));
    const QUrlQuery query(target);
    const bool ours = target.isValid() && target.path() == QLatin1String("/") &&
                      query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == _expectedState;
    if (!ours) return answerNotFound(socket);
    // Set before the result is resolved, so that whoever resumes on it finds the socket to answer.
    _accepted = socket;
    _redirect.resolve(std::optional<QUrlQuery>(query));
}

QCoro::Task<std::optional<QUrlQuery>> LoopbackRedirectServer::waitForRedirect(qint64 timeoutMs) {
    // The timer holds its own handle on the result and is tied to the server, not to this
    // coroutine.
    auto redirect = _redirect;
    const TimerId timer = Clock::instance().schedule(
        timeoutMs, [redirect]() mutable { redirect.resolve(std::optional<QUrlQuery>()); }, _server.get());
    auto outcome = co_await redirect;
    Clock::instance().cancel(timer);
    if (!outcome) close();
    co_return outcome;
}

void LoopbackRedirectServer::respondAndClose(const QString &html) {
    if (_accepted) {
        const QByteArray body = html.toUtf8();
        // The length counts UTF-8 bytes, not characters: "é" adds 2.
        QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" +
                              QByteArray(kPageHeaders) + "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body;
        QTcpSocket *socket = _accepted;
        _accepted = nullptr;
        // The read handler refers to this object, which the socket may outlive from here on, so it
        // must not fire again.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        // The socket finishes writing on its own, past the server's lifetime.
        socket->setParent(nullptr);
        socket->write(response);
        socket->disconnectFromHost();
        // A socket that is already disconnected emits no further signal to trigger its deletion,
        // so it is deleted here.
        if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
    }
    _server->close();
}

void LoopbackRedirectServer::close() {
    _server->close();
    // Finds sockets by parent, so one released by respondAndClose is spared and can finish sending
    // its page even when the destructor runs.
    const auto sockets = _server->findChildren<QTcpSocket *>();
    for (auto *socket : sockets)
        socket->abort();
}

} // namespace cv
