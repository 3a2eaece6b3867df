#pragma once
// Drives the broker at "/ws" with plain QWebSocket clients that speak STOMP
// frame by frame, on top of the backend fixture's signed-in users.

#include <QWebSocket>
#include <memory>

#include "backend_fixture.h"
#include "core/stomp_codec.h"

namespace cv::backend::test {

class LiveClient {
public:
    explicit LiveClient(QString url) : _url(std::move(url)) {}

    // Opens the WebSocket; false when the handshake fails.
    bool open(const QList<QPair<QByteArray, QByteArray>> &upgradeHeaders = {});
    // CONNECT with these headers (plus accept-version when not given); answers
    // the broker's reply (CONNECTED or ERROR), or an empty frame on time-out.
    StompMessage connectWith(QList<QPair<QByteArray, QByteArray>> headers);
    // Opens and connects as the signed-in user; false unless CONNECTED.
    bool connectAs(const Session &session);

    void write(const StompMessage &frame);
    // SUBSCRIBE and SEND wait for their receipt, so the broker has taken them.
    void subscribe(const QString &destination);
    void send(const QString &destination, const Json &body);
    void sendRaw(const QString &destination, const QByteArray &body);
    bool disconnect(); // DISCONNECT with a receipt; true when the receipt came

    // The next MESSAGE on the destination not yet taken (waits up to `ms`).
    std::optional<Json> next(const QString &destination, int ms = 3000);
    // Whether a MESSAGE for the destination arrives within `ms`.
    bool quietOn(const QString &destination, int ms = 300);
    std::optional<StompMessage> waitFor(const QByteArray &command, int ms = 3000);
    bool waitClosed(int ms = 3000);
    bool isClosed() const { return _closed; }

private:
    std::optional<StompMessage> _take(const std::function<bool(const StompMessage &)> &match, int ms);

    QString _url;
    std::unique_ptr<QWebSocket> _socket;
    StompParser _parser;
    QList<StompMessage> _inbox;
    bool _closed = false;
    int _receipts = 0;
    int _subscriptions = 0;
};

class LiveFixture : public BackendFixture {
protected:
    struct User {
        Session session;
        Json identity;
        QString id() const { return qstr(identity["id"].get<std::string>()); }
        QString uuid() const { return session.accountUuid; }
    };

    QString wsUrl() const;
    User makeUser(const QString &name, const QString &gender);
    // Pairs two users through the roulette, as the app does before they chat.
    void pair(const User &a, const User &b);
    std::unique_ptr<LiveClient> client(const Session &session);
};

} // namespace cv::backend::test
