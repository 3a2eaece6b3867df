/*
 * Turns upgraded sockets into STOMP sessions and moves messages between them and the rest of the
 * backend. Incoming bytes pass through the session's parser into frames, and nothing but CONNECT
 * or STOMP is accepted until the account is authenticated. SEND frames then go to the route with
 * the longest matching prefix, while outgoing messages are matched against each session's
 * subscriptions. A session ends in two steps: `ending` stops its traffic at once, and _end removes
 * it after the socket has closed. The shared live-session counts decide when an account's presence
 * is published.
 */
#include "core/stomp_broker.h"

#include <QTcpSocket>
#include <algorithm>

#include "core/crypto.h"

namespace cv::backend {

namespace {

// "cx,cy" of a heart-beat header; {0, 0} when malformed.
std::pair<int, int> parseHeartbeat(const QByteArray &text) {
    const QList<QByteArray> parts = text.split(',');
    if (parts.size() != 2) return {0, 0};
    bool okA = false, okB = false;
    const int a = parts[0].trimmed().toInt(&okA), b = parts[1].trimmed().toInt(&okB);
    // One bad half discards both: "4000, 5000" gives {4000, 5000}, but "4000,x" and "-1,5000" give
    // {0, 0}. That means no beats either way, so a malformed header does not refuse the
    // connection.
    if (!okA || !okB || a < 0 || b < 0) return {0, 0};
    return {a, b};
}

QByteArray jsonBytes(const Json &body) {
    // The replace handler turns invalid UTF-8 into replacement characters; the default one would
    // throw in the middle of a delivery.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The subprotocol to answer: STOMP 1.2 when the client offers it, else none.
QByteArray pickSubprotocol(const QByteArray &offered) {
    for (const QByteArray &part : offered.split(','))
        if (part.trimmed() == "v12.stomp") return "v12.stomp";
    return {};
}

} // namespace

StompBroker::StompBroker(BackendContext &context, QObject *parent) : QObject(parent), _context(context) {}

StompBroker::~StompBroker() {
    // The connections are children of the broker and are destroyed after its own members, when the
    // sessions their handlers point to are gone. Cutting the signals here keeps a late close or
    // message from reaching them.
    for (auto &[id, session] : _sessions) {
        session->heartbeat.stop();
        session->watchdog.stop();
        if (session->socket) session->socket->disconnect(this);
    }
}

// False leaves the socket to the caller. True means it has been dealt with, which includes a
// failed handshake that was answered with a 400.
bool StompBroker::takeUpgrade(QTcpSocket *socket, const HttpRequest &request) {
    if (request.path != kPath) return false;
    if (!WebSocketConnection::isHandshake(request)) {
        HttpResponse bad = HttpResponse::error(400, QStringLiteral("Not a WebSocket handshake"));
        bad.withHeader("Sec-WebSocket-Version", "13");
        socket->write(bad.serialize(false, false));
        socket->disconnectFromHost();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return true;
    }
    auto *connection =
        new WebSocketConnection(socket, request, pickSubprotocol(request.header("sec-websocket-protocol")), this);
    auto session = std::make_unique<Session>();
    // The same id is the key in _sessions, the sender's session id and what the closed handler
    // passes to _end.
    const QString id = randomUuid();
    session->sender.sessionId = id;
    session->socket = connection;
    // Stays valid after the move into the map, because the Session itself does not move on the
    // heap. It lives until _end removes the entry.
    Session *raw = session.get();
    _sessions.emplace(id, std::move(session));
    connect(connection, &WebSocketConnection::message, this,
            [this, raw](const QByteArray &data) { _onData(*raw, data); });
    // Ending a session from inside a delivery loop must not pull it from under
    // that loop: the removal waits for the event loop.
    connect(
        connection, &WebSocketConnection::closed, this, [this, id] { _end(id); }, Qt::QueuedConnection);
    connect(&raw->heartbeat, &QTimer::timeout, this, [raw] {
        if (raw->socket) raw->socket->sendText("\n");
    });
    connect(&raw->watchdog, &QTimer::timeout, this, [raw] {
        // Before CONNECT the first tick closes the socket, whatever has arrived. Afterwards a tick
        // closes it only when the silence has outlasted allowedSilenceMs.
        if ((!raw->connected || raw->sinceLastInput.elapsed() > raw->allowedSilenceMs) && raw->socket) {
            raw->ending = true;
            raw->socket->close(1002, raw->connected ? "no heart-beat" : "no CONNECT");
        }
    });
    raw->sinceLastInput.start();
    // Until CONNECT the watchdog is a deadline for it.
    raw->watchdog.start(kConnectDeadlineMs);
    return true;
}

void StompBroker::addRoute(const QString &prefix, Route route) { _routes.append({prefix, std::move(route)}); }

void StompBroker::_onData(Session &session, const QByteArray &data) {
    if (session.ending) return;
    // Any input counts as a sign of life, including the bare line ends that serve as heart-beats
    // and yield no frame.
    session.sinceLastInput.restart();
    QList<StompMessage> frames;
    // Even when feed() fails, `frames` holds those completed before the bad one. They are handled
    // first, and the error is reported after them.
    const bool ok = session.parser.feed(data, frames);
    for (const StompMessage &frame : frames) {
        // An earlier frame of the same batch may have ended the session, as DISCONNECT does; the
        // frames behind it are dropped.
        if (session.ending) return;
        _handle(session, frame);
    }
    if (!ok && !session.ending) _reject(session, QStringLiteral("Malformed frame: ") + session.parser.error());
}

void StompBroker::_handle(Session &session, const StompMessage &frame) {
    const QByteArray &command = frame.command;
    if (command == "CONNECT" || command == "STOMP") {
        if (session.connected) return _reject(session, QStringLiteral("Already connected"), &frame);
        return _connect(session, frame);
    }
    if (!session.connected) return _reject(session, QStringLiteral("Not connected"), &frame);
    if (command == "SUBSCRIBE") {
        const auto id = frame.header("id");
        const auto destination = frame.header("destination");
        if (!id || id->isEmpty() || !destination || destination->isEmpty())
            return _reject(session, QStringLiteral("SUBSCRIBE needs an id and a destination"), &frame);
        // The id is the key of the subscription table, so accepting it twice would silently
        // replace the first destination.
        if (session.subscriptions.contains(*id))
            return _reject(session, QStringLiteral("Subscription id already in use"), &frame);
        session.subscriptions.insert(*id, QString::fromUtf8(*destination));
    } else if (command == "UNSUBSCRIBE") {
        const auto id = frame.header("id");
        if (!id) return _reject(session, QStringLiteral("UNSUBSCRIBE needs an id"), &frame);
        session.subscriptions.remove(*id);
    } else if (command == "SEND") {
        _send(session, frame);
        // A rejected SEND has already had its ERROR frame, which carries the receipt id, so no
        // RECEIPT may follow.
        if (session.ending) return;
    } else if (command == "DISCONNECT") {
        // The receipt has to be written before the close, and the return below keeps the common
        // receipt at the end from being sent as well.
        if (const auto receipt = frame.header("receipt")) _write(session, {"RECEIPT", {{"receipt-id", *receipt}}, {}});
        session.ending = true;
        if (session.socket) session.socket->close(1000);
        return;
    } else if (command == "ACK" || command == "NACK") {
        // Subscriptions are all "auto": nothing waits for an acknowledgement.
    } else {
        return _reject(session, QStringLiteral("Unsupported command ") + QString::fromUtf8(command), &frame);
    }
    if (const auto receipt = frame.header("receipt")) _write(session, {"RECEIPT", {{"receipt-id", *receipt}}, {}});
}

void StompBroker::_connect(Session &session, const StompMessage &frame) {
    // A client that sends no accept-version counts as a 1.0 client and is refused.
    const QList<QByteArray> versions = frame.headerOr("accept-version", "1.0").split(',');
    if (!versions.contains("1.2"))
        return _reject(session, QStringLiteral("Supported protocol versions are 1.2"), &frame);
    // Header names are compared exactly, so both spellings are tried; the same goes for the
    // authorization header below.
    const QString deviceId =
        QString::fromUtf8(frame.header("X-Device-Id").value_or(frame.headerOr("x-device-id"))).trimmed();
    if (deviceId.isEmpty()) return _reject(session, QStringLiteral("Header X-Device-Id is required"), &frame);
    Account *account = nullptr;
    try {
        // A suspended account connects too: its admin queue is how it hears
        // that the suspension was lifted.
        account = &_context.authenticate(frame.header("Authorization").value_or(frame.headerOr("authorization")),
                                         deviceId, true);
    } catch (const HttpError &error) {
        return _reject(session, error.message, &frame);
    }
    // Filled in only after authentication. Until then the account uuid is empty, and sendToUser
    // and endSessions pass the session by.
    session.sender.accountUuid = account->uuid;
    session.sender.deviceId = deviceId;
    session.connected = true;
    // Ends the CONNECT deadline. The timer runs again only if the client promises beats of its
    // own.
    session.watchdog.stop();

    // Heart-beats as STOMP 1.2 negotiates them: each side at the slower of
    // what one offers and the other wants.
    const int ours = _context.options.stompHeartbeatMs;
    const auto [clientSends, clientWants] = parseHeartbeat(frame.headerOr("heart-beat", "0,0"));
    if (ours > 0 && clientWants > 0) {
        session.heartbeat.start(std::max(ours, clientWants));
    }
    if (ours > 0 && clientSends > 0) {
        // If we offer 10000 and the client sends "20000,5000", our beats go out every 10000 ms and
        // its beats are expected every 20000. The allowed silence is then 40000, checked every
        // 20000, so a dead client is noticed within about 60000 ms.
        const int expected = std::max(ours, clientSends);
        session.allowedSilenceMs = 2 * qint64(expected);
        session.watchdog.start(expected);
    }
    const QByteArray beat = QByteArray::number(std::max(ours, 0));
    _write(session, {"CONNECTED",
                     {{"version", "1.2"},
                      {"heart-beat", beat + ',' + beat},
                      {"server", "corvantis-backend"},
                      {"session", session.sender.sessionId.toUtf8()}},
                     {}});

    // Set before the presence goes out, because _publishPresence reads it as last_seen.
    account->lastSeenMs = _context.nowMs();
    // A missing count starts at 0, so the first session makes it 1 and announces the account as
    // online. A second device makes it 2 and announces nothing.
    const bool first = ++_context.liveSessions[account->uuid] == 1;
    emit sessionOpened(account->uuid);
    if (first) _publishPresence(account->uuid, true);
}

void StompBroker::_send(Session &session, const StompMessage &frame) {
    const QString destination = QString::fromUtf8(frame.headerOr("destination"));
    if (destination.isEmpty()) return _reject(session, QStringLiteral("SEND needs a destination"), &frame);
    const QPair<QString, Route> *match = nullptr;
    for (const auto &route : _routes) {
        const QString &prefix = route.first;
        const bool matches = prefix.endsWith(u'/')
                                 ? destination.startsWith(prefix) && destination.size() > prefix.size()
                                 : destination == prefix;
        // The longest prefix wins, whatever the order of registration: given "/a/" and "/a/b/",
        // the destination "/a/b/7" goes to the second with the tail "7". If the same prefix was
        // added twice, the first one is used.
        if (matches && (!match || prefix.size() > match->first.size())) match = &route;
    }
    if (!match) return _reject(session, QStringLiteral("Unknown destination ") + destination, &frame);
    // An account suspended or deleted since CONNECT sends nothing more; the
    // session stays so that notices on its admin queue still arrive.
    const Account *account = _context.state.account(session.sender.accountUuid);
    if (!account || account->banned) return;
    try {
        const LiveSender sender = session.sender; // the route may end this session
        // For a route without a trailing "/" the tail is empty, since the prefix is the whole
        // destination.
        match->second(sender, destination.mid(match->first.size()), frame.body);
    } catch (const StompRejection &rejection) {
        // A rejection's text is meant for the client and is passed on. Other standard exceptions
        // become a general message, so their details stay on the server.
        _reject(session, rejection.message, &frame);
    } catch (const std::exception &) {
        _reject(session, QStringLiteral("Internal error"), &frame);
    }
}

void StompBroker::_write(Session &session, const StompMessage &frame) {
    // The socket pointer turns null once the connection object is destroyed; the frame is then
    // dropped.
    if (session.socket) session.socket->sendText(encodeStomp(frame));
}

void StompBroker::_deliver(Session &session, const QString &destination, const QByteArray &body) {
    if (!session.connected || session.ending) return;
    // A suspended account hears only its admin queue.
    const Account *account = _context.state.account(session.sender.accountUuid);
    if (account && account->banned && destination != kAdminQueue) return;
    // One MESSAGE goes out per matching subscription, so a client with two ids on the same
    // destination gets two copies, each with its own subscription and message id.
    for (auto it = session.subscriptions.cbegin(); it != session.subscriptions.cend(); ++it) {
        if (it.value() != destination) continue;
        _write(session, {"MESSAGE",
                         {{"destination", destination.toUtf8()},
                          {"subscription", it.key()},
                          {"message-id", QByteArray::number(++_messageCounter)},
                          {"content-type", "application/json;charset=UTF-8"}},
                         body});
    }
}

void StompBroker::sendToUser(const QString &accountUuid, const QString &destination, const Json &body,
                             const QString &exceptSessionId) {
    // Serialized once, ahead of the loop, so the sessions share the same bytes.
    const QByteArray bytes = jsonBytes(body);
    for (auto &[id, session] : _sessions)
        if (session->sender.accountUuid == accountUuid && id != exceptSessionId) _deliver(*session, destination, bytes);
}

// Counts sessions and not subscriptions: two ids on the same destination in one session add 1.
int StompBroker::subscriberCount(const QString &accountUuid, const QString &destination) const {
    int count = 0;
    for (const auto &[id, session] : _sessions)
        if (session->connected && session->sender.accountUuid == accountUuid &&
            std::find(session->subscriptions.cbegin(), session->subscriptions.cend(), destination) !=
                session->subscriptions.cend())
            ++count;
    return count;
}

void StompBroker::publish(const QString &destination, const Json &body) {
    const QByteArray bytes = jsonBytes(body);
    for (auto &[id, session] : _sessions)
        _deliver(*session, destination, bytes);
}

void StompBroker::endSessions(const QString &accountUuid, const QString &deviceId, const QString &reason) {
    // Sessions already ending are skipped so that they get no second ERROR frame. _reject leaves
    // the entry in the map, which keeps this loop valid.
    for (auto &[id, session] : _sessions)
        if (session->connected && !session->ending && session->sender.accountUuid == accountUuid &&
            (deviceId.isEmpty() || session->sender.deviceId == deviceId))
            _reject(*session, reason);
}

void StompBroker::_reject(Session &session, const QString &message, const StompMessage *cause) {
    StompMessage error{"ERROR", {{"message", message.toUtf8()}, {"content-type", "text/plain"}}, message.toUtf8()};
    if (cause)
        if (const auto receipt = cause->header("receipt")) error.headers.append({"receipt-id", *receipt});
    // The frame must be written before the close. From then on `ending` makes _onData and _deliver
    // ignore the session.
    _write(session, error);
    session.ending = true;
    if (session.socket) session.socket->close(1000);
}

void StompBroker::_end(const QString &sessionId) {
    auto it = _sessions.find(sessionId);
    if (it == _sessions.end()) return;
    // Taken out of the map before anything is announced, so neither the signal's receivers nor the
    // presence message below meet the closed session.
    std::unique_ptr<Session> session = std::move(it->second);
    _sessions.erase(it);
    session->heartbeat.stop();
    session->watchdog.stop();
    // A session that never completed CONNECT was never counted, so lowering the count for it would
    // take another session's place.
    if (!session->connected) return;
    const QString account = session->sender.accountUuid;
    // With two sessions the first to close leaves 1 and says nothing. The second leaves 0, which
    // removes the entry, records the end time and publishes the account as offline.
    const bool last = --_context.liveSessions[account] <= 0;
    if (last) _context.liveSessions.remove(account);
    if (Account *record = _context.state.account(account)) record->lastSeenMs = _context.nowMs();
    if (last) _context.liveEndedMs.insert(account, _context.nowMs());
    emit sessionClosed(account);
    if (last) _publishPresence(account, false);
}

void StompBroker::_publishPresence(const QString &accountUuid, bool online) {
    const Account *account = _context.state.account(accountUuid);
    // An account deleted in the meantime has no record to read, so the current time stands in.
    const qint64 lastSeen = account ? account->lastSeenMs : _context.nowMs();
    const Json presence = {{"online", online}, {"last_seen", isoUtc(lastSeen)}};
    // Watchers follow a user by account uuid or by the identity they met.
    publish(QStringLiteral("/topic/presence/") + accountUuid, presence);
    if (const IdentityRecord *identity = _context.state.identityOfAccount(accountUuid))
        publish(QStringLiteral("/topic/presence/") + identity->id, presence);
}

} // namespace cv::backend
