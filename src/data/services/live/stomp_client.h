#pragma once
// What the live connection needs of a STOMP 1.2 client, as an interface so the
// service can be driven by a scripted client in tests. The real client over
// QWebSocket is in web_socket_stomp_client.h.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "data/services/live/stomp_decoder.h"
#include "data/services/live/stomp_frame.h"

namespace cv {

// Header maps shared with the client: it reads them at every attempt, so a
// value changed later (a fresh token) reaches the next attempt.
using StompHeaderMap = std::map<QString, QString>;

// Raised by subscribe and send when no STOMP session is open.
class StompNotConnected : public std::runtime_error {
public:
    StompNotConnected() : std::runtime_error("There is no underlying STOMP connection") {}
};

// Raised by send when the transport refuses a frame.
class StompTransportError : public std::runtime_error {
public:
    explicit StompTransportError(const std::string &what) : std::runtime_error(what) {}
};

struct StompClientOptions {
    QString url;
    qint64 reconnectDelayMs = 5000;
    // What this client offers: the interval it sends at and the one it wants to receive at.
    int outgoingHeartbeatMs = 10000;
    int incomingHeartbeatMs = 10000;
    std::shared_ptr<StompHeaderMap> connectHeaders = std::make_shared<StompHeaderMap>();
    std::shared_ptr<StompHeaderMap> upgradeHeaders = std::make_shared<StompHeaderMap>();
    // Bounds of what the server may send, for the decoder and the transport.
    StompDecoderLimits decoderLimits;

    // Awaited before every connection attempt, the first and each retry.
    std::function<QCoro::Task<void>()> beforeConnect;
    // Each CONNECTED frame.
    std::function<void(const StompFrame &)> onConnect;
    // The receipt of the client's own DISCONNECT.
    std::function<void()> onDisconnect;
    // A failed attempt, a lost or silent connection, a protocol violation.
    std::function<void(const QString &)> onWebSocketError;
    // An ERROR frame of the broker (the client then closes and retries).
    std::function<void(const StompFrame &)> onStompError;
};

class StompClient {
public:
    using MessageCallback = std::function<void(const StompFrame &)>;
    using Unsubscribe = std::function<void()>;

    virtual ~StompClient() = default;

    // Starts connecting; while active, a closed socket is retried after the
    // reconnect delay, without limit.
    virtual void activate() = 0;
    // Stops the retries and ends the session: DISCONNECT with a receipt when
    // a session is open (onDisconnect runs when the receipt arrives), else a
    // plain close.
    virtual void deactivate() = 0;
    virtual bool isActive() const = 0;
    virtual bool isConnected() const = 0;

    // SUBSCRIBE with a fresh id; MESSAGE frames of that subscription reach
    // `callback`. The returned action sends UNSUBSCRIBE while the same session
    // is open and does nothing otherwise. Raises StompNotConnected.
    virtual Unsubscribe subscribe(const QString &destination, MessageCallback callback) = 0;
    // SEND with the "destination" header and the text body. Raises
    // StompNotConnected or StompTransportError.
    virtual void send(const QString &destination, const QString &body) = 0;
};

using StompClientFactory = std::function<std::shared_ptr<StompClient>(StompClientOptions)>;

} // namespace cv
