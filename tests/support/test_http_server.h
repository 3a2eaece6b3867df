#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests. A request is answered by a
// fixed answer set for its path or else by the handler, which gets a reply
// function it may call later (to hold answers back) or never (to let a
// client's time limit pass). One request per connection; answers close it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cv::test {

using TestHeaders = QList<QPair<QByteArray, QByteArray>>;

struct TestRequest {
    QByteArray method;
    // As sent, percent-encoding kept.
    QByteArray target;
    QString path;
    QUrlQuery query;
    TestHeaders headers;
    QByteArray body;

    // The first header of that name, in any case.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

struct TestResponse {
    // A negative status drops the connection without an answer.
    int status = 200;
    TestHeaders headers;
    QByteArray body;

    static TestResponse json(int status, const QByteArray &body) {
        return {status, {{"Content-Type", "application/json"}}, body};
    }
};

// A fixed answer for one path.
struct HttpAnswer {
    int status = 200;
    QByteArray body;
    // Without a length the body ends where the connection closes.
    bool announceLength = true;
    // Send only this many bytes of the body, then go silent until release().
    qint64 stallAfter = -1;
};

using Reply = std::function<void(TestResponse)>;

class TestHttpServer : public QObject {
public:
    using Handler = std::function<void(const TestRequest &, Reply)>;

    explicit TestHttpServer(Handler handler = {});

    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Answers every request for `path` the same way; takes precedence over the handler.
    void answer(const QString &path, HttpAnswer answer) { _answers[path] = std::move(answer); }
    // Sends the rest of every held-back body.
    void release();

    quint16 port() const { return _server.serverPort(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
    QUrl url(const QString &pathAndQuery) const { return QUrl(origin() + pathAndQuery); }

    const QList<TestRequest> &requests() const { return _requests; }
    int countFor(const QString &path) const;

private:
    void _accept(QTcpSocket *socket);
    void _serveFixed(QTcpSocket *socket, const HttpAnswer &answer);

    QTcpServer _server;
    Handler _handler;
    QMap<QString, HttpAnswer> _answers;
    QList<TestRequest> _requests;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> _held;
};

} // namespace cv::test
