/*
 * Accepts connections on the loopback interface, gathers the bytes of each until a whole request
 * can be parsed, logs that request and passes it to a replaceable handler. The log grows before
 * the handler runs, so a test can wait for a request to arrive while its answer is still held
 * back. Everything is driven by Qt socket signals, so the event loop must turn before anything is
 * accepted, parsed or sent.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests. Each request is handed to
// the handler with a reply function that may be called later (to hold answers
// back) or never (to let a client's time limit pass). One request per
// connection; answers close the connection.

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

#include "data/services/api/http_message.h"

namespace cv::test {

struct TestRequest {
    QByteArray method;
    // As sent, percent-encoding kept.
    QByteArray target;
    // Decoded by QUrl and without the query: a target of /a%20b?x=1 gives "/a b" here.
    QString path;
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const { return findHeader(headers, name); }
};

struct TestResponse {
    // A negative status drops the connection without an answer.
    int status = 200;
    HttpHeaders headers;
    QByteArray body;

    static TestResponse json(int status, const QByteArray &body) {
        return {status, {{"Content-Type", "application/json"}}, body};
    }
};

using Reply = std::function<void(TestResponse)>;

class TestHttpServer : public QObject {
public:
    using Handler = std::function<void(const TestRequest &, Reply)>;

    explicit TestHttpServer(Handler handler = {}) : _handler(std::move(handler)) {
        QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (auto *socket = _server.nextPendingConnection())
                accept(socket);
        });
        // Port 0 lets the system pick a free port, so servers can run side by side; port() tells
        // which one it became.
        _server.listen(QHostAddress::LocalHost, 0);
    }

    void setHandler(Handler handler) { _handler = std::move(handler); }
    quint16 port() const { return _server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl url(const QString &pathAndQuery) const { return QUrl(origin() + pathAndQuery); }

    const QList<TestRequest> &requests() const { return _requests; }
    // Compares the decoded path alone, so requests that differ only in method or query count
    // together.
    int countFor(const QString &path) const {
        int count = 0;
        for (const auto &request : _requests)
            count += request.path == path ? 1 : 0;
        return count;
    }

private:
    void accept(QTcpSocket *socket) {
        socket->setParent(this);
        // Shared by every readyRead call of this socket, since a request may come in several
        // pieces.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            auto request = parse(*buffer);
            // The bytes stay in the buffer, and the next readyRead parses again from the start.
            if (!request) return;
            buffer->clear();
            _requests.append(*request);
            // Turns null once the socket is deleted, so a reply held back until after the client
            // has hung up does nothing.
            QPointer<QTcpSocket> target = socket;
            Reply reply = [target](TestResponse response) {
                if (!target) return;
                if (response.status < 0) return target->abort(); // drop the connection unanswered
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
                for (const auto &[name, value] : response.headers)
                    out += name + ": " + value + "\r\n";
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                out += "Connection: close\r\n\r\n" + response.body;
                target->write(out);
                // Closes only after the pending bytes are written, unlike abort() above, which
                // discards them.
                target->disconnectFromHost();
            };
            if (_handler) {
                // The request is a local of this lambda: a handler that answers later must copy
                // what it needs from it.
                _handler(*request, reply);
            } else {
                reply({404, {}, {}});
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    static std::optional<TestRequest> parse(const QByteArray &data) {
        const int end = data.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        // Each line keeps its '\r' after this split; trimmed() takes it off below.
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        TestRequest request;
        request.method = first.value(0);
        request.target = first.value(1);
        // The target is only a path and query, so a made-up host is put in front to let QUrl split
        // them.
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
        // The 4 is the blank-line separator: with end at 50 and a Content-Length of 10, 64 bytes
        // are needed. Without that header the length is 0 and the body is empty.
        if (data.size() < end + 4 + length) return std::nullopt;
        request.body = data.mid(end + 4, length);
        return request;
    }

    QTcpServer _server;
    Handler _handler;
    QList<TestRequest> _requests;
};

} // namespace cv::test
