/*
 * Owns one STOMP client at a time and keeps what must outlive it: the listeners by destination,
 * the queue of unsent frames and the connection flag. connect() gets a token and a device id, puts
 * them in the shared header maps, then builds and activates a client, whose onConnect leads to
 * _onConnect(); that subscribes the listeners again and sends the queue. Incoming frames reach the
 * listeners through _deliver(). _active, _connectGeneration and _clientSerial decide which
 * coroutine or client callback still counts, since tokens and replaced clients can answer late.
 */
#include "data/services/live/web_socket_service.h"

#include <algorithm>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/live/web_socket_stomp_client.h"
#include "util/async.h"
#include "util/json.h"

namespace cv {

QString sendDropReasonText(SendDropReason reason) {
    switch (reason) {
    case SendDropReason::NotConnected:
        return QStringLiteral("not connected");
    case SendDropReason::ConnectionLost:
        return QStringLiteral("connection lost");
    case SendDropReason::QueueFull:
        return QStringLiteral("send queue full");
    case SendDropReason::Disconnected:
        return QStringLiteral("disconnected");
    }
    return {};
}

namespace {

QString flagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

WebSocketService::WebSocketService(std::shared_ptr<LiveTokenSource> tokens,
                                   std::shared_ptr<LiveDeviceIdSource> deviceIds,
                                   std::shared_ptr<LiveNavigator> navigator, StompClientFactory clientFactory)
    : _tokens(std::move(tokens)), _deviceIds(std::move(deviceIds)), _navigator(std::move(navigator)),
      _clientFactory(std::move(clientFactory)),
      _connectHeaders(std::make_shared<StompHeaderMap>(StompHeaderMap{{QStringLiteral("purpose"), "presence"}})),
      _upgradeHeaders(std::make_shared<StompHeaderMap>()), _photoRejections(std::make_unique<TextBroadcast>()),
      _connectionFlag(std::make_unique<ConnectionFlag>()), _sessionStarts(std::make_unique<SessionStarts>()) {
    if (!_clientFactory)
        _clientFactory = [](StompClientOptions options) -> std::shared_ptr<StompClient> {
            return WebSocketStompClient::create(std::move(options));
        };
}

WebSocketService::~WebSocketService() {
    // Expiring comes first: deactivate() may lead to the client's callbacks, and with the token
    // dead they return before they touch members about to be destroyed.
    _lifetime.expire();
    _cancelTimer(_downTimer);
    _cancelTimer(_tokenRefreshTimer);
    if (auto client = std::move(_client)) client->deactivate();
}

void WebSocketService::_cancelTimer(TimerId &timer) {
    if (timer) Clock::instance().cancel(timer);
    timer = 0;
}

// ---- Connecting ----

QCoro::Task<void> WebSocketService::connect() {
    // _active is set before the first co_await, so a second connect() made while the token is
    // still on its way returns here instead of building a second client.
    if (_active) co_return;
    _active = true;
    // Each connect() that gets this far takes a new number, and so does each disconnect(). If this
    // call got 4 and a disconnect() follows while it waits, the member is 5 and abandoned()
    // answers true.
    const quint64 generation = ++_connectGeneration;
    Logger::debug(QStringLiteral("WS connect requested (connected=%1)").arg(flagText(isConnected())));
    // Kept as a local because the service may be destroyed during a co_await; abandoned() asks it
    // first and so does not read _connectGeneration from a dead object.
    const LifetimeToken lifetime = _lifetime.token();
    // A disconnect (or a newer connect) while this one waits abandons it.
    auto abandoned = [this, lifetime, generation] { return !lifetime.alive() || generation != _connectGeneration; };

    std::optional<QString> token;
    try {
        token = co_await _tokens->ensureValidToken();
    } catch (...) {
        Logger::error(QStringLiteral("WS access token not available"), currentExceptionText());
        token.reset();
    }
    if (abandoned()) co_return;
    if (!token) {
        Logger::error(QStringLiteral("WS connect aborted: no valid token"));
        // Giving the flag back lets a later connect() try again; left set, it would make that call
        // return at once.
        _active = false;
        co_return;
    }
    _applyToken(*token);
    _scheduleTokenRefreshReconnect(*token);

    QString deviceId;
    try {
        deviceId = co_await _deviceIds->ensureDeviceId();
    } catch (...) {
        const QString cause = currentExceptionText();
        if (abandoned()) co_return;
        Logger::error(QStringLiteral("WS connect aborted: no device id"), cause);
        _cancelTimer(_tokenRefreshTimer);
        _active = false;
        co_return;
    }
    if (abandoned()) co_return;
    (*_connectHeaders)[QStringLiteral("X-Device-Id")] = deviceId;

    const quint64 serial = ++_clientSerial;
    _client = _clientFactory(_clientOptions(serial));
    _client->activate();
}

StompClientOptions WebSocketService::_clientOptions(quint64 serial) {
    StompClientOptions options;
    options.url = AppConfig::wsUrl();
    options.reconnectDelayMs = kReconnectDelayMs;
    options.outgoingHeartbeatMs = kHeartbeatMs;
    options.incomingHeartbeatMs = kHeartbeatMs;
    // The client gets the maps themselves, not copies, so what _applyToken() writes later is what
    // it reads on its next attempt.
    options.connectHeaders = _connectHeaders;
    options.upgradeHeaders = _upgradeHeaders;
    const LifetimeToken lifetime = _lifetime.token();
    options.beforeConnect = _lifetime.guard([this] { return _beforeConnect(); });
    options.onConnect = [this, lifetime, serial](const StompFrame &) {
        if (lifetime.alive() && serial == _clientSerial) _onConnect();
    };
    options.onDisconnect = [this, lifetime, serial] {
        if (!lifetime.alive() || !_isCurrentOrNoneOpen(serial)) return;
        Logger::debug(QStringLiteral("WS transport disconnected"));
        _setConnected(false);
    };
    options.onWebSocketError = [this, lifetime, serial](const QString &error) {
        if (!lifetime.alive() || !_isCurrentOrNoneOpen(serial)) return;
        _setConnected(false);
        Logger::error(QStringLiteral("WS error"), error);
    };
    return options;
}

// News of a replaced client still counts while its successor has no session
// yet (the token-refresh handover), but a late receipt of the old session
// must not pull the flag down under the new one.
bool WebSocketService::_isCurrentOrNoneOpen(quint64 serial) const {
    // If client 2 is the newest and connected, a late onDisconnect from client 1 is ignored; while
    // client 2 is still connecting, the same call does start to lower the flag.
    return serial == _clientSerial || !_client || !_client->isConnected();
}

// Runs before each connection attempt of the client, reconnects included, so an attempt made long
// after connect() carries the token that is current then. If no token can be had, the maps keep
// the last one and the attempt goes ahead with it.
QCoro::Task<void> WebSocketService::_beforeConnect() {
    const LifetimeToken lifetime = _lifetime.token();
    std::optional<QString> token;
    try {
        token = co_await _tokens->ensureValidToken();
    } catch (...) {
        Logger::error(QStringLiteral("WS access token not available"), currentExceptionText());
        token.reset();
    }
    if (lifetime.alive() && token) _applyToken(*token);
}

void WebSocketService::_applyToken(const QString &token) {
    const QString bearer = QStringLiteral("Bearer ") + token;
    (*_connectHeaders)[QStringLiteral("Authorization")] = bearer;
    (*_upgradeHeaders)[QStringLiteral("Authorization")] = bearer;
}

void WebSocketService::_scheduleTokenRefreshReconnect(const QString &token) {
    _cancelTimer(_tokenRefreshTimer);
    const std::optional<qint64> remaining = _tokens->timeUntilExpiryMs(token);
    if (!remaining) return;
    // With 600000 ms left the reconnect comes after 570000 ms. With 20000 ms left the difference
    // is -10000 and the minimum of 1000 ms applies, so a token already in its last 30 seconds does
    // not cause reconnects without a pause.
    qint64 delay = *remaining - kTokenRefreshLeadMs;
    if (delay <= 0) delay = kTokenRefreshMinimumMs;
    _tokenRefreshTimer = Clock::instance().schedule(delay, _lifetime.guard([this] {
        _tokenRefreshTimer = 0;
        startDetached(_refreshConnection(), QStringLiteral("WS token-refresh reconnect"));
    }));
}

QCoro::Task<void> WebSocketService::_refreshConnection() {
    if (!_active) co_return;
    Logger::debug(QStringLiteral("WS token-refresh reconnect"));
    // Moving _client out leaves it null until connect() has made the new one, so sends in between
    // are queued or dropped, not handed to the closing client. Listeners and queue are untouched,
    // and the flag stays up if the new session opens within the delay of _setConnected().
    if (auto client = std::move(_client)) client->deactivate();
    _active = false;
    co_await connect();
}

void WebSocketService::_onConnect() {
    Logger::debug(QStringLiteral("WS connected, resubscribing %1 destinations").arg(_listeners.size()));
    // Must come before _flushPending(), which sends nothing while the flag is down. The listeners
    // are subscribed before the queue goes out, so that an answer to a queued frame finds its
    // subscription in place.
    _setConnected(true);
    // Those subscriptions ended with the previous session.
    _brokerSubscriptions.clear();
    // Work on a copy: a subscribe failure must not disturb the iteration.
    std::vector<QString> destinations;
    for (const auto &[destination, list] : _listeners)
        if (!list.empty()) destinations.push_back(destination);
    for (const auto &destination : destinations)
        _subscribeToBroker(destination);
    _subscribeAdminQueue();
    _flushPending();
    emit _sessionStarts->started();
}

// ---- Disconnecting ----

void WebSocketService::disconnect() {
    Logger::debug(QStringLiteral("WS disconnect (transport torn down, %1 listeners preserved)").arg(_listeners.size()));
    _cancelTimer(_downTimer);
    _cancelTimer(_tokenRefreshTimer);
    // The queued frames move to a local, and their drop handlers run at the very end. A handler
    // that calls send() again then finds the session gone and the queue empty, and cannot disturb
    // the teardown.
    std::vector<PendingSend> dropped(std::make_move_iterator(_pendingSends.begin()),
                                     std::make_move_iterator(_pendingSends.end()));
    _pendingSends.clear();
    _active = false;
    ++_connectGeneration;
    _dropFlagNow();
    auto subscriptions = std::move(_brokerSubscriptions);
    _brokerSubscriptions.clear();
    // These run before deactivate(), because each may write an UNSUBSCRIBE, and DISCONNECT has to
    // be the last frame of a session.
    for (auto &[destination, unsubscribe] : subscriptions)
        if (unsubscribe) unsubscribe();
    if (auto client = std::move(_client)) client->deactivate();
    _notifyDropped(std::move(dropped), SendDropReason::Disconnected);
}

// ---- Listeners ----

WebSocketService::ListenerList *WebSocketService::_findListeners(const QString &destination) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(),
                           [&](const auto &entry) { return entry.first == destination; });
    return it == _listeners.end() ? nullptr : &it->second;
}

WebSocketService::Unsubscribe WebSocketService::subscribe(const QString &destination, Listener callback,
                                                          std::optional<QString> owner) {
    ListenerList *list = _findListeners(destination);
    if (!list) {
        _listeners.emplace_back(destination, ListenerList{});
        list = &_listeners.back().second;
    }
    // Taken before the owner's earlier entry is removed. If that entry was the only one, the list
    // is empty for a moment, but its broker subscription still stands and must not be made a
    // second time.
    const bool hadListeners = !list->empty();
    if (owner) std::erase_if(*list, [&](const ListenerEntry &entry) { return entry.owner == owner; });
    const quint64 id = _nextListenerId++;
    list->push_back({id, std::move(callback), std::move(owner)});
    if (!hadListeners && isConnected()) _subscribeToBroker(destination);
    // The id, not the owner, names the registration. If one owner registers as 7 and again as 8,
    // the action from 7 finds no entry and leaves 8 alone.
    return _lifetime.guard([this, destination, id] { _removeListener(destination, id); });
}

void WebSocketService::_removeListener(const QString &destination, quint64 entryId) {
    ListenerList *list = _findListeners(destination);
    if (!list) return;
    if (std::erase_if(*list, [&](const ListenerEntry &entry) { return entry.id == entryId; }) == 0) return;
    if (!list->empty()) return;
    std::erase_if(_listeners, [&](const auto &entry) { return entry.first == destination; });
    auto it = _brokerSubscriptions.find(destination);
    if (it == _brokerSubscriptions.end()) return;
    auto unsubscribe = std::move(it->second);
    _brokerSubscriptions.erase(it);
    if (unsubscribe) unsubscribe();
}

void WebSocketService::_subscribeToBroker(const QString &destination) {
    if (!_client) return;
    try {
        // A failure is only logged: the listener stays registered, and _onConnect() subscribes it
        // again with the next session.
        _brokerSubscriptions[destination] = _client->subscribe(
            destination,
            _lifetime.guard([this, destination](const StompFrame &frame) { _deliver(destination, frame); }));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("STOMP broker subscribe failed for ") + destination, QString::fromUtf8(e.what()));
    }
}

void WebSocketService::_deliver(const QString &destination, const StompFrame &frame) {
    const ListenerList *list = _findListeners(destination);
    if (!list) return;
    // Listeners added or removed by a callback take effect from the next frame.
    const ListenerList copy = *list;
    const LifetimeToken lifetime = _lifetime.token();
    for (const auto &entry : copy) {
        // The callback before this one may have destroyed the service, so this is asked on each
        // round.
        if (!lifetime.alive()) return;
        try {
            entry.callback(frame);
        } catch (...) {
            // One failing listener must not keep the frame from the others.
            Logger::error(QStringLiteral("WS listener failed for ") + destination, currentExceptionText());
        }
    }
}

// ---- Sending ----

void WebSocketService::send(const QString &destination, const QString &body, bool queueIfOffline,
                            DropHandler onDropped) {
    // The flag can stay up for 2500 ms after the session is lost, as _setConnected() delays its
    // fall. The client then throws, and the frame is queued or given up below.
    if (_client && isConnected()) {
        try {
            _client->send(destination, body);
            return;
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("WS send failed (connection lost): ") + destination,
                          QString::fromUtf8(e.what()));
            _dropFlagNow();
            if (queueIfOffline) {
                _enqueue({body, destination, std::move(onDropped)});
            } else if (onDropped) {
                onDropped(SendDropReason::ConnectionLost);
            }
            return;
        }
    }
    if (queueIfOffline) {
        _enqueue({body, destination, std::move(onDropped)});
        return;
    }
    Logger::error(QStringLiteral("WS send dropped (not connected): ") + destination);
    if (onDropped) onDropped(SendDropReason::NotConnected);
}

void WebSocketService::_enqueue(PendingSend entry) {
    std::vector<PendingSend> pushedOut;
    // At 100 entries the oldest leaves to make room, so the queue does not grow past 100. The
    // handlers of entries pushed out run after the new one is in, so a handler that sends again
    // finds the queue complete.
    while (int(_pendingSends.size()) >= kMaxPendingSends) {
        pushedOut.push_back(std::move(_pendingSends.front()));
        _pendingSends.pop_front();
    }
    const QString destination = entry.destination;
    _pendingSends.push_back(std::move(entry));
    Logger::debug(
        QStringLiteral("WS queued send for later: %1 (%2 queued)").arg(destination).arg(_pendingSends.size()));
    _notifyDropped(std::move(pushedOut), SendDropReason::QueueFull);
}

void WebSocketService::_flushPending() {
    if (_pendingSends.empty() || !_client || !isConnected()) return;
    // The queue is emptied first, so a frame that fails goes back through _enqueue() without being
    // tried twice in this pass. If A, B and C all fail, they end up queued in the same order.
    std::vector<PendingSend> entries(std::make_move_iterator(_pendingSends.begin()),
                                     std::make_move_iterator(_pendingSends.end()));
    _pendingSends.clear();
    auto client = _client;
    for (auto &entry : entries) {
        try {
            client->send(entry.destination, entry.body);
        } catch (const std::exception &e) {
            Logger::error(QStringLiteral("WS flush failed, re-queueing: ") + entry.destination,
                          QString::fromUtf8(e.what()));
            _enqueue(std::move(entry));
        }
    }
}

void WebSocketService::_notifyDropped(std::vector<PendingSend> dropped, SendDropReason reason) {
    for (auto &entry : dropped)
        if (entry.onDropped) entry.onDropped(reason);
}

// ---- The connection flag ----

void WebSocketService::_setConnected(bool connected) {
    if (connected) {
        _cancelTimer(_downTimer);
        _connectionFlag->set(true);
        return;
    }
    if (!_connectionFlag->value()) return;
    // Only a lasting outage shows. Lost at 0 ms and back at 1800 ms, the flag does not move,
    // because the branch above cancels the timer. A second report of the loss at 1000 ms starts
    // the wait again, and the flag falls at 3500 ms.
    _cancelTimer(_downTimer);
    _downTimer = Clock::instance().schedule(kFlagDropDelayMs, _lifetime.guard([this] {
        _downTimer = 0;
        _connectionFlag->set(false);
    }));
}

void WebSocketService::_dropFlagNow() {
    _cancelTimer(_downTimer);
    _connectionFlag->set(false);
}

// ---- The administrative queue ----

void WebSocketService::_subscribeAdminQueue() {
    if (!_client) return;
    try {
        // Outside the registry: the subscription ends with the session.
        _client->subscribe(QString::fromLatin1(kAdminQueue),
                           _lifetime.guard([this](const StompFrame &frame) { _handleAdminMessage(frame); }));
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("STOMP admin queue subscribe failed"), QString::fromUtf8(e.what()));
    }
}

void WebSocketService::_handleAdminMessage(const StompFrame &frame) {
    try {
        const Json message = parseJson(frame.body);
        if (!message.is_object()) throw JsonTypeError("Admin message is not a JSON object");
        const auto typeIt = message.find("type");
        // A message without a text type is ignored without a log entry, and so is a type that none
        // of the branches below knows.
        if (typeIt == message.end() || !typeIt->is_string()) return;
        const QString type = toQt(typeIt->get<std::string>());
        const auto navigate = [this](const QString &route) {
            if (_navigator) _navigator->replaceStack(route);
        };
        if (type == QLatin1String("ACCOUNT_BANNED")) {
            Logger::debug(QStringLiteral("WS received ACCOUNT_BANNED"));
            navigate(QStringLiteral("/banned"));
        } else if (type == QLatin1String("ACCOUNT_UNBANNED")) {
            Logger::debug(QStringLiteral("WS received ACCOUNT_UNBANNED"));
            navigate(QStringLiteral("/"));
        } else if (type == QLatin1String("IDENTITY_DELETED")) {
            Logger::debug(QStringLiteral("WS received IDENTITY_DELETED"));
            navigate(QStringLiteral("/identity-removed"));
        } else if (type == QLatin1String("PHOTO_REJECTED")) {
            if (auto review = json::optionalString(message, "review_uuid")) emit _photoRejections->emitted(*review);
        }
    } catch (const std::exception &e) {
        Logger::error(QStringLiteral("Admin message parse failed"), QString::fromUtf8(e.what()));
    }
}

} // namespace cv
