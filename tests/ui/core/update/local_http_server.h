#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the update tests: each path answers
// with a fixed status and body, optionally without a length header, or sends
// only part of its body and then goes silent.

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace cv::test {

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    bool announceLength = true;
    // Send only this many bytes of the body, then keep the connection open.
    qint64 stallAfter = -1;
};

class LocalHttpServer : public QObject {
public:
    LocalHttpServer() {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    void answer(const QString &path, HttpAnswer answer) { _answers[path] = std::move(answer); }
    QUrl url(const QString &path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }
    int requests(const QString &path) const { return _requests.value(path); }

private:
    void accept() {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
        }
    }
    void serve(QTcpSocket *socket) {
        _buffers[socket] += socket->readAll();
        const QByteArray &request = _buffers[socket];
        if (!request.contains("\r\n\r\n")) return;
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        _requests[path] += 1;
        const HttpAnswer a = _answers.value(path, HttpAnswer{404, "missing"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
        if (a.announceLength) head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
        head += a.stallAfter >= 0 || a.announceLength ? "" : "Connection: close\r\n";
        head += "\r\n";
        socket->write(head);
        if (a.stallAfter >= 0) {
            socket->write(a.body.left(a.stallAfter));
            return; // silent from here on
        }
        socket->write(a.body);
        if (!a.announceLength) socket->disconnectFromHost();
    }

    QTcpServer _server;
    QMap<QString, HttpAnswer> _answers;
    QMap<QString, int> _requests;
    QMap<QTcpSocket *, QByteArray> _buffers;
};

} // namespace cv::test
