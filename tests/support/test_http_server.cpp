/*
 * Turns accepted sockets into recorded requests and scripted answers. Each socket gathers bytes in
 * its own buffer until `parse` sees a whole request, which is recorded and then goes to the fixed
 * answer for its path, the handler, or a 404, in that order. A stalled answer leaves its socket
 * and the remaining bytes in `_held` until `release` sends them. The work is driven by socket
 * signals, so a test must keep the event loop turning.
 */
#include "support/test_http_server.h"

#include <QHostAddress>
#include <memory>

namespace cv::test {

namespace {

std::optional<TestRequest> parse(const QByteArray &data) {
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    // Lines end in \r\n; the trimming below takes off the \r that this split leaves.
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    TestRequest request;
    request.method = first.value(0);
    request.target = first.value(1);
    // A request target has no scheme or host, so a dummy origin lets QUrl split it: "/a?b=1" gives
    // the path "/a" and the query "b=1".
    const QUrl target(QStringLiteral("http://host") + QString::fromUtf8(first.value(1)));
    request.path = target.path();
    request.query = QUrlQuery(target);
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // No value here means "not yet": the caller keeps its buffer and parses again from the start
    // when more arrives. With the blank line found at 50 and a length of 10, 64 bytes are needed.
    if (data.size() < end + 4 + length) return std::nullopt;
    request.body = data.mid(end + 4, length);
    return request;
}

QByteArray head(int status, const TestHeaders &headers, std::optional<qint64> length) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    if (length) out += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

} // namespace

std::optional<QByteArray> TestRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

TestHttpServer::TestHttpServer(Handler handler) : _handler(std::move(handler)) {
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (auto *socket = _server.nextPendingConnection())
            _accept(socket);
    });
    // Port 0 lets the system pick a free one, which port() then reports.
    _server.listen(QHostAddress::LocalHost, 0);
}

int TestHttpServer::countFor(const QString &path) const {
    int count = 0;
    for (const auto &request : _requests)
        count += request.path == path ? 1 : 0;
    return count;
}

void TestHttpServer::release() {
    for (auto &[socket, rest] : _held) {
        // The QPointer is null once the socket has been deleted, so clients that gave up are
        // skipped.
        if (!socket) continue;
        socket->write(rest);
        socket->disconnectFromHost();
    }
    _held.clear();
}

void TestHttpServer::_accept(QTcpSocket *socket) {
    socket->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        auto request = parse(*buffer);
        if (!request) return;
        buffer->clear();
        _requests.append(*request);
        if (const auto fixed = _answers.constFind(request->path); fixed != _answers.cend())
            return _serveFixed(socket, *fixed);
        // The reply may be called after the client has gone and its socket was deleted; the
        // QPointer is then null and the answer is dropped.
        QPointer<QTcpSocket> target = socket;
        Reply reply = [target](TestResponse response) {
            if (!target) return;
            if (response.status < 0) return target->abort(); // drop the connection unanswered
            target->write(head(response.status, response.headers, response.body.size()) + response.body);
            target->disconnectFromHost();
        };
        if (_handler) {
            _handler(*request, reply);
        } else {
            reply({404, {}, {}});
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void TestHttpServer::_serveFixed(QTcpSocket *socket, const HttpAnswer &answer) {
    const std::optional<qint64> length =
        answer.announceLength ? std::optional<qint64>(answer.body.size()) : std::nullopt;
    socket->write(head(answer.status, {}, length));
    if (answer.stallAfter >= 0) {
        socket->write(answer.body.left(answer.stallAfter));
        _held.push_back({socket, answer.body.mid(answer.stallAfter)});
        return; // silent from here on, unless released
    }
    socket->write(answer.body);
    socket->disconnectFromHost();
}

} // namespace cv::test
