#pragma once
// The STOMP 1.2 broker behind "/ws": it takes the WebSocket upgrades from the
// HTTP layer, authenticates CONNECT by the bearer token, keeps each session's
// subscriptions, and hands SEND frames to the route registered for their
// destination. Routes answer through sendToUser ("/user/queue/..." reaches
// every session of the account) and publish (topics).

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "core/backend_context.h"
#include "core/stomp_codec.h"
#include "core/web_socket.h"

class QTcpSocket;

namespace cv::backend {

// Who sent a frame: always taken from the authenticated session.
struct LiveSender {
    QString sessionId;
    QString accountUuid;
    QString deviceId;
};

// Thrown by a route for a frame it cannot take: the broker answers an ERROR
// frame with this message and ends the session.
struct StompRejection {
    QString message;
};

class StompBroker : public QObject {
    Q_OBJECT
public:
    inline static const QString kPath = QStringLiteral("/ws");
    // The one queue a suspended account still receives.
    inline static const QString kAdminQueue = QStringLiteral("/user/queue/admin");
    // A socket that has not sent CONNECT by then is closed.
    static constexpr int kConnectDeadlineMs = 30'000;

    // `tail` is the destination after the route's prefix.
    using Route = std::function<void(const LiveSender &sender, const QString &tail, const QByteArray &body)>;

    explicit StompBroker(BackendContext &context, QObject *parent = nullptr);
    ~StompBroker() override;

    // The HTTP layer's upgrade handler: takes handshakes for "/ws".
    bool takeUpgrade(QTcpSocket *socket, const HttpRequest &request);

    // A prefix that ends with "/" takes every destination below it (with a
    // non-empty tail); any other prefix only itself.
    void addRoute(const QString &prefix, Route route);

    // To every session of the account subscribed to `destination`, but the
    // session named by `exceptSessionId`.
    void sendToUser(const QString &accountUuid, const QString &destination, const Json &body,
                    const QString &exceptSessionId = {});
    void publish(const QString &destination, const Json &body);
    // Ends the account's live sessions (only those of `deviceId` when given)
    // with an ERROR frame saying why, as when its sign-in ended.
    void endSessions(const QString &accountUuid, const QString &deviceId, const QString &reason);
    bool isOnline(const QString &accountUuid) const { return _context.liveSessions.value(accountUuid) > 0; }
    // Connected sessions of the account subscribed to `destination` (tests
    // wait for a client's subscription before they send to it).
    int subscriberCount(const QString &accountUuid, const QString &destination) const;
    int sessionCount() const { return int(_sessions.size()); }
    // Closes the sessions of one device of the account (every device when
    // `deviceId` is empty) as a failing network would, without the client
    // asking; answers how many (tests of reconnecting clients).
    int dropSessions(const QString &accountUuid, const QString &deviceId = {});

signals:
    // A session has completed CONNECT (tests wait for it).
    void sessionOpened(const QString &accountUuid);
    void sessionClosed(const QString &accountUuid);

private:
    struct Session {
        LiveSender sender;
        QPointer<WebSocketConnection> socket;
        StompParser parser;
        bool connected = false;
        bool ending = false;
        QHash<QByteArray, QString> subscriptions; // subscription id -> destination
        QTimer heartbeat;                         // our beats
        QTimer watchdog;                          // the client's beats
        QElapsedTimer sinceLastInput;
        qint64 allowedSilenceMs = 0;
    };

    void _onData(Session &session, const QByteArray &data);
    void _handle(Session &session, const StompMessage &frame);
    void _connect(Session &session, const StompMessage &frame);
    void _send(Session &session, const StompMessage &frame);
    void _write(Session &session, const StompMessage &frame);
    void _deliver(Session &session, const QString &destination, const QByteArray &body);
    void _reject(Session &session, const QString &message, const StompMessage *cause = nullptr);
    void _end(const QString &sessionId);
    void _publishPresence(const QString &accountUuid, bool online);

    BackendContext &_context;
    std::map<QString, std::unique_ptr<Session>> _sessions; // by session id
    QList<QPair<QString, Route>> _routes;
    quint64 _messageCounter = 0;
};

} // namespace cv::backend
