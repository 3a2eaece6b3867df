#pragma once
// The one live channel between the client and the backend: a single STOMP
// session per process, shared by every service and screen. It keeps the
// listeners of each destination across reconnects (subscribing them again
// after every CONNECTED), holds queueable sends made while offline (at most
// 100, oldest dropped), publishes a debounced connection flag, reconnects
// shortly before the access token expires, and handles the administrative
// queue itself. Nothing here raises to its callers.

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/live/live_ports.h"
#include "data/services/live/live_signals.h"
#include "data/services/live/stomp_client.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv {

// Why a send never reached the broker.
enum class SendDropReason {
    NotConnected,   // not queueable, and no session
    ConnectionLost, // not queueable, and the session failed under it
    QueueFull,      // the oldest of 100 queued frames, pushed out by a newer one
    Disconnected,   // still queued when the application ended the session
};

QString sendDropReasonText(SendDropReason reason);

class WebSocketService {
public:
    using Listener = std::function<void(const StompFrame &)>;
    using Unsubscribe = std::function<void()>;
    // Told when a send is given up, so the sender can show it as not sent.
    using DropHandler = std::function<void(SendDropReason)>;

    static constexpr int kMaxPendingSends = 100;
    static constexpr qint64 kReconnectDelayMs = 5000;
    static constexpr int kHeartbeatMs = 10000;
    static constexpr qint64 kFlagDropDelayMs = 2500;
    static constexpr qint64 kTokenRefreshLeadMs = 30000;
    static constexpr qint64 kTokenRefreshMinimumMs = 1000;
    static constexpr const char *kAdminQueue = "/user/queue/admin";

    WebSocketService(std::shared_ptr<LiveTokenSource> tokens, std::shared_ptr<LiveDeviceIdSource> deviceIds,
                     std::shared_ptr<LiveNavigator> navigator, StompClientFactory clientFactory = {});
    ~WebSocketService();
    WebSocketService(const WebSocketService &) = delete;
    WebSocketService &operator=(const WebSocketService &) = delete;

    // Opens the session once; does nothing while one is wanted already.
    QCoro::Task<void> connect();
    // Tears the session down and empties the queue; listeners stay registered.
    void disconnect();

    // Registers a listener; a registration with the same `owner` on the same
    // destination replaces the earlier one. Keep the returned action and call
    // it when the listener goes away.
    Unsubscribe subscribe(const QString &destination, Listener callback, std::optional<QString> owner = std::nullopt);

    // Sends now, queues (with `queueIfOffline`) or drops. `onDropped` is told
    // if the frame is given up at any point, now or later from the queue.
    void send(const QString &destination, const QString &body, bool queueIfOffline = false, DropHandler onDropped = {});

    bool isConnected() const { return _connectionFlag->value(); }
    ConnectionFlag *connectionFlag() const { return _connectionFlag.get(); }
    // Each new session, once its subscriptions are made again.
    SessionStarts *sessionStarts() const { return _sessionStarts.get(); }
    // Review ids of photos that moderation rejected.
    TextBroadcast *rejectedPhotoReviews() const { return _photoRejections.get(); }

    // For tests and diagnostics.
    bool isActive() const { return _active; }
    bool hasClient() const { return _client != nullptr; }
    int pendingSendCount() const { return int(_pendingSends.size()); }
    int destinationCount() const { return int(_listeners.size()); }
    const StompHeaderMap &connectHeaders() const { return *_connectHeaders; }
    const StompHeaderMap &upgradeHeaders() const { return *_upgradeHeaders; }

private:
    struct ListenerEntry {
        quint64 id;
        Listener callback;
        std::optional<QString> owner;
    };
    struct PendingSend {
        QString body;
        QString destination;
        DropHandler onDropped;
    };
    using ListenerList = std::vector<ListenerEntry>;

    ListenerList *_findListeners(const QString &destination);
    void _applyToken(const QString &token);
    void _scheduleTokenRefreshReconnect(const QString &token);
    QCoro::Task<void> _refreshConnection();
    QCoro::Task<void> _beforeConnect();
    StompClientOptions _clientOptions(quint64 clientSerial);
    bool _isCurrentOrNoneOpen(quint64 clientSerial) const;
    void _onConnect();
    void _removeListener(const QString &destination, quint64 entryId);
    void _subscribeToBroker(const QString &destination);
    void _deliver(const QString &destination, const StompFrame &frame);
    void _enqueue(PendingSend entry);
    void _flushPending();
    void _setConnected(bool connected);
    void _dropFlagNow();
    void _subscribeAdminQueue();
    void _handleAdminMessage(const StompFrame &frame);
    void _cancelTimer(TimerId &timer);
    static void _notifyDropped(std::vector<PendingSend> dropped, SendDropReason reason);

    std::shared_ptr<LiveTokenSource> _tokens;
    std::shared_ptr<LiveDeviceIdSource> _deviceIds;
    std::shared_ptr<LiveNavigator> _navigator;
    StompClientFactory _clientFactory;

    std::shared_ptr<StompClient> _client;
    bool _active = false;
    quint64 _connectGeneration = 0; // a disconnect abandons a connect still in progress
    quint64 _clientSerial = 0;
    std::shared_ptr<StompHeaderMap> _connectHeaders;
    std::shared_ptr<StompHeaderMap> _upgradeHeaders;
    // In registration order of the destinations.
    std::vector<std::pair<QString, ListenerList>> _listeners;
    quint64 _nextListenerId = 1;
    std::map<QString, Unsubscribe> _brokerSubscriptions;
    std::deque<PendingSend> _pendingSends;
    std::unique_ptr<TextBroadcast> _photoRejections;
    std::unique_ptr<ConnectionFlag> _connectionFlag;
    std::unique_ptr<SessionStarts> _sessionStarts;
    TimerId _downTimer = 0;
    TimerId _tokenRefreshTimer = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv
