/*
 * Plays the broker's half of a STOMP conversation over a local WebSocket server. Each accepted
 * socket gets a Session, whose decoder turns incoming messages into frames that are recorded first
 * and then, if the switches allow, answered. Sessions are appended and never removed, so an index
 * keeps naming the same connection after it has closed. The work hangs on Qt signals, so a test
 * sees new sessions and frames only while the event loop runs.
 */
#include "fake_stomp_broker.h"

#include <QHostAddress>

namespace cv::test {

FakeStompBroker::FakeStompBroker() : _server(QStringLiteral("fake-broker"), QWebSocketServer::NonSecureMode) {
    // Port 0 lets the system choose, so the real port is known only after listen().
    _server.listen(QHostAddress::LocalHost, 0);
    _port = _server.serverPort();
    connect(&_server, &QWebSocketServer::newConnection, this, &FakeStompBroker::_onNewConnection);
}

FakeStompBroker::~FakeStompBroker() {
    // Aborting can emit disconnected, whose handler writes to the Session, so it happens here
    // while the sessions still exist.
    for (auto &session : _sessions)
        if (session->socket) session->socket->abort();
}

QUrl FakeStompBroker::url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(_port)); }

void FakeStompBroker::stopListening() { _server.close(); }

int FakeStompBroker::openSessions() const {
    int open = 0;
    for (const auto &session : _sessions)
        open += session->closed ? 0 : 1;
    return open;
}

void FakeStompBroker::_onNewConnection() {
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->socket = socket;
        session->request = socket->request();
        // Taken before the move empties the unique_ptr; it stays valid when the vector grows,
        // because only the owning pointers move.
        Session *raw = session.get();
        _sessions.push_back(std::move(session));
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString &text) { _onData(raw, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, raw](const QByteArray &data) { _onData(raw, data); });
        connect(socket, &QWebSocket::disconnected, this, [raw] {
            raw->closed = true;
            if (raw->socket) raw->socket->deleteLater();
        });
    }
}

void FakeStompBroker::_onData(Session *session, const QByteArray &data) {
    std::vector<StompFrame> frames;
    session->decoder.feed(data, frames);
    for (auto &frame : frames) {
        // Recorded before any answer goes out, so a test that has seen the reply also finds the
        // frame that caused it.
        session->frames.push_back(frame);
        if (!session->socket) continue;
        if (frame.command == "CONNECT" && answerConnect) {
            StompFrame connected{"CONNECTED", {}, {}};
            if (!version.isEmpty()) connected.setHeader("version", version);
            connected.setHeader("heart-beat", heartbeat);
            session->socket->sendTextMessage(QString::fromUtf8(encodeStompFrame(connected)));
        } else if (frame.command == "DISCONNECT" && answerDisconnect && frame.header("receipt")) {
            StompFrame receipt{"RECEIPT", {{"receipt-id", *frame.header("receipt")}}, {}};
            session->socket->sendTextMessage(QString::fromUtf8(encodeStompFrame(receipt)));
        }
    }
}

// Returns copies, which stay valid while more frames arrive. An index without a session throws
// from at(), so wait for sessionCount() first.
std::vector<StompFrame> FakeStompBroker::received(int index, const QString &command) {
    std::vector<StompFrame> out;
    for (const auto &frame : session(index).frames)
        if (frame.command == command) out.push_back(frame);
    return out;
}

std::vector<StompFrame> FakeStompBroker::receivedEverywhere(const QString &command) {
    std::vector<StompFrame> out;
    for (int i = 0; i < sessionCount(); ++i)
        for (auto &frame : received(i, command))
            out.push_back(frame);
    return out;
}

void FakeStompBroker::sendFrame(int index, const StompFrame &frame) { sendRaw(index, encodeStompFrame(frame)); }

void FakeStompBroker::sendRaw(int index, const QByteArray &bytes) {
    if (auto socket = session(index).socket) socket->sendBinaryMessage(bytes);
}

bool FakeStompBroker::deliver(int index, const QString &destination, const QByteArray &body) {
    QString id;
    // Replays the recorded frames to find the current id: SUBSCRIBE a, UNSUBSCRIBE a, SUBSCRIBE b
    // leaves b, while ending after the UNSUBSCRIBE leaves nothing.
    for (const auto &frame : session(index).frames) {
        if (frame.command == "SUBSCRIBE" && frame.header("destination") == destination) id = frame.headerOr("id");
        if (frame.command == "UNSUBSCRIBE" && frame.header("id") == id) id.clear();
    }
    if (id.isEmpty()) return false;
    sendFrame(index, {"MESSAGE", {{"subscription", id}, {"destination", destination}, {"message-id", "m-1"}}, body});
    return true;
}

void FakeStompBroker::closeSession(int index) {
    if (auto socket = session(index).socket) socket->close();
}

} // namespace cv::test
