/*
 * Speaks STOMP over one QWebSocket at a time and opens a new one after a failure for as long as
 * the client is active. An attempt runs from _runAttempt() through _openSocket() and the CONNECT
 * frame to _handleConnected(); until then subscribe() and send() throw. Incoming bytes pass
 * through the decoder to _handleFrame(). Socket errors, a silent server, ERROR frames and
 * deactivate() lead to _onSocketClosed(), which clears the session and plans the reconnect.
 * Handlers compare their socket with _socket, so late signals of an older one do nothing.
 */
#include "data/services/live/web_socket_stomp_client.h"

#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {

// "cx,cy" as two non-negative intervals; {0, 0} when malformed.
std::pair<int, int> parseHeartbeat(const QString &text) {
    // The text "10000,5000" gives {10000, 5000}. One bad part spoils the pair, so "10000,x" turns
    // both directions off.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) return {0, 0};
    bool okA = false;
    bool okB = false;
    const int a = parts[0].trimmed().toInt(&okA);
    const int b = parts[1].trimmed().toInt(&okB);
    if (!okA || !okB || a < 0 || b < 0) return {0, 0};
    return {a, b};
}

} // namespace

std::shared_ptr<WebSocketStompClient> WebSocketStompClient::create(StompClientOptions options) {
    // The last owner may let go inside a signal of the client's own socket, so
    // the object is only silenced then and deleted from the event loop.
    return std::shared_ptr<WebSocketStompClient>(new WebSocketStompClient(std::move(options)),
                                                 [](WebSocketStompClient *client) {
                                                     client->_silence();
                                                     client->deleteLater();
                                                 });
}

// Runs in the deleter and again in the destructor, so it has to bear being called twice. The
// signals are cut before abort(), which could otherwise lead back into _onSocketClosed().
void WebSocketStompClient::_silence() {
    _active = false;
    _connected = false;
    _subscriptions.clear();
    _cancelTimer(_reconnectTimer);
    _cancelTimer(_receiptTimer);
    _cancelSessionTimers();
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
}

WebSocketStompClient::WebSocketStompClient(StompClientOptions options) : _options(std::move(options)) {
    if (!_options.connectHeaders) _options.connectHeaders = std::make_shared<StompHeaderMap>();
    if (!_options.upgradeHeaders) _options.upgradeHeaders = std::make_shared<StompHeaderMap>();
}

WebSocketStompClient::~WebSocketStompClient() { _silence(); }

void WebSocketStompClient::_cancelTimer(TimerId &timer) {
    if (timer) Clock::instance().cancel(timer);
    timer = 0;
}

void WebSocketStompClient::_cancelSessionTimers() {
    _cancelTimer(_heartbeatTimer);
    _cancelTimer(_watchdogTimer);
}

void WebSocketStompClient::activate() {
    if (_active) return;
    _active = true;
    _disconnecting = false;
    startDetached(_runAttempt(weak_from_this(), ++_attempt), QStringLiteral("STOMP connection attempt"));
}

// Holds no strong reference while beforeConnect runs, so the owner can let the client go in the
// meantime; the callback is copied because the options would go with the client. Afterwards the
// client must still exist, be active and have the same _attempt: deactivate() and each newer
// attempt raise that number, so only the latest one opens a socket.
QCoro::Task<void> WebSocketStompClient::_runAttempt(std::weak_ptr<WebSocketStompClient> weak, quint64 attempt) {
    if (auto self = weak.lock(); self && self->_options.beforeConnect) {
        auto before = self->_options.beforeConnect;
        self.reset();
        try {
            co_await before();
        } catch (...) {
            // The attempt goes ahead with the headers as they are.
            Logger::debug(QStringLiteral("STOMP: preparing the connection failed: ") + currentExceptionText());
        }
    }
    auto self = weak.lock();
    if (!self || !self->_active || self->_attempt != attempt) co_return;
    self->_openSocket();
}

void WebSocketStompClient::_openSocket() {
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
        _socket->deleteLater();
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    _socket = socket;
    _errorReported = false;
    // A new decoder, because a failed one stays failed and half a frame from the last connection
    // must not be joined to this one.
    _decoder = StompDecoder(_options.decoderLimits);
    // Without these the socket gathers up to 2 GiB before the decoder sees a
    // byte; one message never needs to hold more than one largest frame.
    const auto maxMessage = quint64(_options.decoderLimits.maxFrameBytes());
    // The defaults of StompDecoderLimits give 65536 + 16777216 + 1 = 16842753 bytes.
    socket->setMaxAllowedIncomingFrameSize(maxMessage);
    socket->setMaxAllowedIncomingMessageSize(maxMessage);
    connect(socket, &QWebSocket::connected, this, [this, socket] { _onSocketConnected(socket); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { _onSocketData(socket, text.toUtf8()); });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &data) { _onSocketData(socket, data); });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError code) { _onSocketError(socket, code); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _onSocketClosed(socket); });

    QNetworkRequest request{QUrl(_options.url)};
    for (const auto &[name, value] : *_options.upgradeHeaders)
        request.setRawHeader(name.toUtf8(), value.toUtf8());
    socket->open(request);
}

void WebSocketStompClient::_onSocketConnected(QWebSocket *socket) {
    if (socket != _socket) return;
    if (!_active) { // deactivated while the handshake ran
        _abortSocket();
        return;
    }
    StompFrame connectFrame{QStringLiteral("CONNECT"), {}, {}};
    // The caller's headers go in first, so accept-version and heart-beat below replace any given
    // there, while the host is filled in only when none was given.
    for (const auto &[name, value] : *_options.connectHeaders)
        connectFrame.setHeader(name, value);
    connectFrame.setHeader(QStringLiteral("accept-version"), QStringLiteral("1.0,1.1,1.2"));
    connectFrame.setHeader(QStringLiteral("heart-beat"),
                           QStringLiteral("%1,%2").arg(_options.outgoingHeartbeatMs).arg(_options.incomingHeartbeatMs));
    const QString host = QUrl(_options.url).host();
    if (!host.isEmpty() && !connectFrame.header(QStringLiteral("host"))) connectFrame.setHeader("host", host);
    try {
        _writeFrame(connectFrame);
    } catch (const std::exception &e) {
        _failTransport(QString::fromUtf8(e.what()));
    }
}

void WebSocketStompClient::_onSocketData(QWebSocket *socket, const QByteArray &data) {
    if (socket != _socket) return;
    // A callback below may let go of the last owner of this client.
    auto self = weak_from_this().lock();
    if (!self) return;
    // Any bytes count, not just heart-beats, as _checkServerHeartbeat() only asks how long the
    // server has been silent.
    _lastServerActivityMs = Clock::instance().nowMs();
    std::vector<StompFrame> frames;
    const bool ok = _decoder.feed(data, frames);
    // Frames completed before a protocol error are still handled. Any of them can close the
    // socket, so the loop checks it each time, and the error is reported only for a socket still
    // in use.
    for (const auto &frame : frames) {
        if (socket != _socket) return;
        _handleFrame(frame);
    }
    if (!ok && socket == _socket) _failTransport(QStringLiteral("STOMP protocol error: ") + _decoder.error());
}

void WebSocketStompClient::_handleFrame(const StompFrame &frame) {
    const QString &command = frame.command;
    if (command == QLatin1String("CONNECTED")) {
        _handleConnected(frame);
    } else if (command == QLatin1String("MESSAGE")) {
        if (!_active) return; // the session is ending: nobody listens any more
        auto it = _subscriptions.find(frame.headerOr(QStringLiteral("subscription")));
        if (it == _subscriptions.end()) return;
        auto callback = it->second; // the callback may unsubscribe itself
        callback(frame);
    } else if (command == QLatin1String("RECEIPT")) {
        if (_disconnectReceipt.isEmpty() || frame.header(QStringLiteral("receipt-id")) != _disconnectReceipt) return;
        _disconnectReceipt.clear();
        if (_options.onDisconnect) _options.onDisconnect();
        _closeSocket();
    } else if (command == QLatin1String("ERROR")) {
        if (_options.onStompError) _options.onStompError(frame);
        // The broker ends the connection after an ERROR; do not wait for it.
        _closeSocket();
    }
}

void WebSocketStompClient::_handleConnected(const StompFrame &frame) {
    // A second CONNECTED in one session would change _session and so disable the unsubscribe
    // actions already given out.
    if (_connected) return;
    _connected = true;
    ++_session;
    _outgoingMs = 0;
    _incomingMs = 0;
    // A 1.0 server names no version and knows no heart-beats.
    const QString version = frame.headerOr(QStringLiteral("version"), QStringLiteral("1.0"));
    if (version != QLatin1String("1.0")) {
        const auto [serverSends, serverWants] = parseHeartbeat(frame.headerOr(QStringLiteral("heart-beat"), "0,0"));
        // Each direction runs at the slower of the two wishes, and a 0 on either side turns it
        // off. With 10000 and 10000 here and "5000,20000" from the server, this side sends every
        // 20000 ms and expects something every 10000 ms.
        if (_options.outgoingHeartbeatMs > 0 && serverWants > 0)
            _outgoingMs = std::max(_options.outgoingHeartbeatMs, serverWants);
        if (_options.incomingHeartbeatMs > 0 && serverSends > 0)
            _incomingMs = std::max(_options.incomingHeartbeatMs, serverSends);
    }
    // Comes before the callback, which may end the session: running timers are then cancelled with
    // it, while timers started afterwards would remain.
    _startHeartbeats();
    if (_options.onConnect) _options.onConnect(frame);
}

void WebSocketStompClient::_startHeartbeats() {
    _cancelSessionTimers();
    if (_outgoingMs > 0)
        _heartbeatTimer = Clock::instance().schedule(
            _outgoingMs, [this] { _sendHeartbeat(); }, this);
    if (_incomingMs > 0)
        _watchdogTimer = Clock::instance().schedule(
            _incomingMs, [this] { _checkServerHeartbeat(); }, this);
}

void WebSocketStompClient::_sendHeartbeat() {
    _heartbeatTimer = 0;
    // The timer fires once, so each beat plans the next; without a session the chain ends here.
    if (!_connected || !_socket) return;
    _socket->sendTextMessage(QString::fromLatin1(stompHeartbeat()));
    _heartbeatTimer = Clock::instance().schedule(
        _outgoingMs, [this] { _sendHeartbeat(); }, this);
}

void WebSocketStompClient::_checkServerHeartbeat() {
    _watchdogTimer = 0;
    if (!_connected || !_socket) return;
    // Silence may last twice the agreed interval and is looked at once per interval. With 10000
    // ms, a session opened at 0 s and the last bytes at 1 s, the check at 20 s sees 19 s and
    // passes; the one at 30 s sees 29 s and fails the connection.
    if (Clock::instance().nowMs() - _lastServerActivityMs > 2 * qint64(_incomingMs)) {
        _failTransport(QStringLiteral("No heart-beat from the server for %1 ms").arg(2 * _incomingMs));
        return;
    }
    _watchdogTimer = Clock::instance().schedule(
        _incomingMs, [this] { _checkServerHeartbeat(); }, this);
}

void WebSocketStompClient::_writeFrame(const StompFrame &frame) {
    if (!_socket || !_socket->isValid()) throw StompNotConnected();
    const QByteArray wire = encodeStompFrame(frame);
    // Frames travel as text messages: the bodies are UTF-8 text.
    if (_socket->sendTextMessage(QString::fromUtf8(wire)) <= 0)
        throw StompTransportError("The WebSocket did not take the frame");
}

StompClient::Unsubscribe WebSocketStompClient::subscribe(const QString &destination, MessageCallback callback) {
    if (!_connected) throw StompNotConnected();
    const QString id = QStringLiteral("sub-%1").arg(_nextSubscriptionId++);
    _writeFrame({QStringLiteral("SUBSCRIBE"), {{"id", id}, {"destination", destination}}, {}});
    // Stored only after the write went through, so a throw leaves no entry behind. The number in
    // the id keeps rising across reconnects, so a new session does not reuse an old id.
    _subscriptions[id] = std::move(callback);
    // The action may be called after the client is gone, after a reconnect, or twice. The weak
    // pointer, the session number and the erase turn these cases into no-ops: an action from
    // session 1 does nothing in session 2, where its id stands for no subscription.
    return [weak = weak_from_this(), id, session = _session] {
        auto self = weak.lock();
        if (!self || self->_session != session || !self->_connected) return;
        if (self->_subscriptions.erase(id) == 0) return;
        try {
            self->_writeFrame({QStringLiteral("UNSUBSCRIBE"), {{"id", id}}, {}});
        } catch (...) {
            // The session is ending; its subscriptions end with it.
            Logger::debug(QStringLiteral("STOMP: unsubscribe not sent: ") + currentExceptionText());
        }
    };
}

void WebSocketStompClient::send(const QString &destination, const QString &body) {
    if (!_connected) throw StompNotConnected();
    _writeFrame({QStringLiteral("SEND"), {{"destination", destination}}, body.toUtf8()});
}

void WebSocketStompClient::deactivate() {
    _active = false;
    ++_attempt; // abandons an attempt still waiting for beforeConnect
    _cancelTimer(_reconnectTimer);
    if (_connected && _socket && !_disconnecting) {
        _disconnecting = true;
        _disconnectReceipt = QStringLiteral("disconnect-%1").arg(_nextReceiptId++);
        try {
            _writeFrame({QStringLiteral("DISCONNECT"), {{"receipt", _disconnectReceipt}}, {}});
            // From here the client owns itself, as its owner may let go right after this call
            // while the receipt is still to come. _onSocketClosed() ends that, and the timer below
            // brings it about if no receipt arrives.
            _keepAlive = shared_from_this();
            // Without a receipt, or a close that never completes, the socket
            // is dropped after a while all the same.
            _receiptTimer = Clock::instance().schedule(
                kDisconnectReceiptTimeoutMs,
                [this] {
                    _receiptTimer = 0;
                    _disconnectReceipt.clear();
                    _abortSocket();
                },
                this);
            return;
        } catch (...) {
            _disconnectReceipt.clear();
            _disconnecting = false;
        }
    }
    // A second call during the goodbye must not cut it short; in the other cases, a failed
    // DISCONNECT included, the socket is closed now.
    if (!_disconnecting) _closeSocket();
}

void WebSocketStompClient::_failTransport(const QString &why) {
    // Reporting first sets _errorReported, so _onSocketClosed() does not report the same failure
    // again.
    _reportError(why);
    _abortSocket();
}

void WebSocketStompClient::_reportError(const QString &why) {
    _errorReported = true;
    // After deactivation nobody waits for news of this connection.
    if (_active && _options.onWebSocketError) _options.onWebSocketError(why);
}

void WebSocketStompClient::_onSocketError(QWebSocket *socket, QAbstractSocket::SocketError code) {
    if (socket != _socket) return;
    auto self = weak_from_this().lock();
    const bool graceful = code == QAbstractSocket::RemoteHostClosedError && !_active;
    if (!graceful) _reportError(socket->errorString());
    // A failed attempt may end without a disconnected signal.
    if (socket == _socket && socket->state() == QAbstractSocket::UnconnectedState) _onSocketClosed(socket);
}

void WebSocketStompClient::_closeSocket() {
    if (!_socket) return;
    // Only an open WebSocket has a closing handshake to go through.
    if (_socket->state() != QAbstractSocket::ConnectedState) {
        _abortSocket();
        return;
    }
    _socket->close();
}

void WebSocketStompClient::_abortSocket() {
    // abort() may emit disconnected at once and so run _onSocketClosed(), which clears _socket.
    // The pointer kept here shows whether that happened; if not, the cleanup is called directly,
    // so it runs once either way.
    QPointer<QWebSocket> socket = _socket;
    if (!socket) return;
    socket->abort();
    if (socket && socket == _socket) _onSocketClosed(socket);
}

void WebSocketStompClient::_onSocketClosed(QWebSocket *socket) {
    if (socket != _socket) return;
    auto self = weak_from_this().lock();
    // An attempt that ended before its session opened is a failed attempt,
    // whether or not the socket reported an error of its own.
    if (!_connected && !_errorReported && !_disconnecting) {
        const QString why = socket->errorString();
        _reportError(why.isEmpty() || why == QLatin1String("Unknown error")
                         ? QStringLiteral("WebSocket connection failed")
                         : why);
    }
    socket->disconnect(this);
    socket->deleteLater();
    _socket = nullptr;
    _connected = false;
    _subscriptions.clear();
    _cancelSessionTimers();
    _cancelTimer(_receiptTimer);
    _disconnectReceipt.clear();
    if (_disconnecting) {
        _disconnecting = false;
        _keepAlive.reset(); // `self` keeps this alive until the end of the call
        return;
    }
    // deactivate() ends the retrying. While active, a lost connection and a failed attempt alike
    // lead to a new attempt after the same fixed delay.
    if (!_active) return;
    _cancelTimer(_reconnectTimer);
    _reconnectTimer = Clock::instance().schedule(
        _options.reconnectDelayMs,
        [this] {
            _reconnectTimer = 0;
            if (_active)
                startDetached(_runAttempt(weak_from_this(), ++_attempt), QStringLiteral("STOMP connection attempt"));
        },
        this);
}

} // namespace cv
