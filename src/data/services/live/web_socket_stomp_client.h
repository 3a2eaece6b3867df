#pragma once
// STOMP 1.2 over QWebSocket: one socket per attempt, heart-beats as the
// CONNECTED frame negotiates them, automatic retries while active. Timers run
// on the application clock. Always owned through a shared_ptr (create()): the
// client keeps itself alive while it waits for its DISCONNECT receipt.

#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <map>
#include <memory>

#include "data/services/live/stomp_client.h"
#include "data/services/live/stomp_decoder.h"
#include "util/clock.h"

namespace cv {

class WebSocketStompClient final : public QObject,
                                   public StompClient,
                                   public std::enable_shared_from_this<WebSocketStompClient> {
    Q_OBJECT
public:
    // How long a DISCONNECT waits for its receipt before the socket is closed anyway.
    static constexpr qint64 kDisconnectReceiptTimeoutMs = 5000;

    static std::shared_ptr<WebSocketStompClient> create(StompClientOptions options);
    ~WebSocketStompClient() override;

    void activate() override;
    void deactivate() override;
    bool isActive() const override { return _active; }
    bool isConnected() const override { return _connected; }
    Unsubscribe subscribe(const QString &destination, MessageCallback callback) override;
    void send(const QString &destination, const QString &body) override;

    // Negotiated intervals of the open session (0: none), for tests.
    int outgoingHeartbeatMs() const { return _outgoingMs; }
    int incomingHeartbeatMs() const { return _incomingMs; }

private:
    explicit WebSocketStompClient(StompClientOptions options);
    // Stops every timer and detaches from the socket: nothing runs any more.
    void _silence();

    QCoro::Task<void> _runAttempt(std::weak_ptr<WebSocketStompClient> weak, quint64 attempt);
    void _openSocket();
    void _onSocketConnected(QWebSocket *socket);
    void _onSocketData(QWebSocket *socket, const QByteArray &data);
    void _onSocketError(QWebSocket *socket, QAbstractSocket::SocketError code);
    void _onSocketClosed(QWebSocket *socket);
    void _handleFrame(const StompFrame &frame);
    void _handleConnected(const StompFrame &frame);
    void _writeFrame(const StompFrame &frame);
    void _failTransport(const QString &why);
    void _reportError(const QString &why);
    void _closeSocket();
    void _abortSocket();
    void _startHeartbeats();
    void _sendHeartbeat();
    void _checkServerHeartbeat();
    void _cancelTimer(TimerId &timer);
    void _cancelSessionTimers();

    StompClientOptions _options;
    bool _active = false;
    bool _connected = false;
    bool _disconnecting = false;
    bool _errorReported = false; // for the current socket
    quint64 _attempt = 0;
    quint64 _session = 0;
    QPointer<QWebSocket> _socket;
    StompDecoder _decoder;
    std::map<QString, MessageCallback> _subscriptions;
    quint64 _nextSubscriptionId = 0;
    quint64 _nextReceiptId = 0;
    QString _disconnectReceipt;
    int _outgoingMs = 0;
    int _incomingMs = 0;
    qint64 _lastServerActivityMs = 0;
    TimerId _reconnectTimer = 0;
    TimerId _heartbeatTimer = 0;
    TimerId _watchdogTimer = 0;
    TimerId _receiptTimer = 0;
    // Set while a DISCONNECT waits for its receipt, so that the client
    // outlives an owner that has already let go of it.
    std::shared_ptr<WebSocketStompClient> _keepAlive;
};

} // namespace cv
