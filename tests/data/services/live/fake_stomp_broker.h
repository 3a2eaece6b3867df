#pragma once
// A small STOMP broker for tests on 127.0.0.1 with a free port: it records
// every frame and upgrade request, answers CONNECT and DISCONNECT the way the
// test configures, and lets the test push frames or drop connections.

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <vector>

#include "data/services/live/stomp_decoder.h"
#include "data/services/live/stomp_frame.h"

namespace cv::test {

class FakeStompBroker : public QObject {
    Q_OBJECT
public:
    struct Session {
        QPointer<QWebSocket> socket;
        QNetworkRequest request;
        StompDecoder decoder;
        std::vector<StompFrame> frames;
        bool closed = false;
    };

    FakeStompBroker();
    ~FakeStompBroker() override;

    QUrl url() const;
    void stopListening();

    // What CONNECTED answers; an empty version leaves the header out.
    QString version = QStringLiteral("1.2");
    QString heartbeat = QStringLiteral("10000,10000");
    bool answerConnect = true;
    bool answerDisconnect = true;

    int sessionCount() const { return int(_sessions.size()); }
    Session &session(int index) { return *_sessions.at(std::size_t(index)); }
    Session &last() { return *_sessions.back(); }
    int openSessions() const;

    // Frames of one command received on a session.
    std::vector<StompFrame> received(int index, const QString &command);
    std::vector<StompFrame> receivedEverywhere(const QString &command);

    void sendFrame(int index, const StompFrame &frame);
    void sendRaw(int index, const QByteArray &bytes);
    // MESSAGE to the live subscription of `destination` on the session;
    // false when the session has none.
    bool deliver(int index, const QString &destination, const QByteArray &body);
    void closeSession(int index);

private:
    void _onNewConnection();
    void _onData(Session *session, const QByteArray &data);

    QWebSocketServer _server;
    quint16 _port = 0; // kept after stopListening, so the address stays unreachable
    std::vector<std::unique_ptr<Session>> _sessions;
};

} // namespace cv::test
