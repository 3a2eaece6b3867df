#pragma once
// Follows whether chat partners are online. Watching a user asks the backend
// once for the current state and then follows the user's presence topic on
// the live connection. Going offline is passed on only after 4 s without a
// newer online state, so a partner who reconnects at once never flickers.
//
// A watched id is either a partner's identity id (`watch`) or an account's
// user uuid (`watchUser`); both share one set of streams and topics.

#include <QString>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "config/api_endpoint.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/presence/presence_status.h"
#include "data/services/presence/presence_stream.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

namespace cv {

class ApiClient;

class PresenceService {
public:
    static constexpr qint64 kOfflineDelayMs = 4000;

    PresenceService(std::shared_ptr<ApiClient> api, std::shared_ptr<WebSocketService> live);
    ~PresenceService();
    PresenceService(const PresenceService &) = delete;
    PresenceService &operator=(const PresenceService &) = delete;

    // The stream of a roulette or private-chat partner, by identity id. Every
    // call fetches the current state again; the stream is returned at once.
    std::shared_ptr<PresenceStream> watch(const QString &identityId);
    // The stream of a Safespace match partner, by user uuid.
    std::shared_ptr<PresenceStream> watchUser(const QString &userUuid);

    // One REST read of the current state; none on any failure.
    QCoro::Task<std::optional<PresenceStatus>> fetch(QString identityId);
    QCoro::Task<std::optional<PresenceStatus>> fetchUser(QString userUuid);

    // Stops watching the id for every listener: timer cancelled, topic
    // unsubscribed, stream closed. Nothing when the id is not watched.
    void unwatch(const QString &id);
    // Stops watching every id.
    void disconnect();

    bool isWatching(const QString &id) const { return _streams.count(id) != 0; }

private:
    std::shared_ptr<PresenceStream> _watch(const QString &id, ApiEndpoint endpoint);
    QCoro::Task<std::optional<PresenceStatus>> _fetch(ApiEndpoint endpoint, QString id);
    QCoro::Task<void> _fetchInto(ApiEndpoint endpoint, QString id, std::shared_ptr<PresenceStream> stream);
    void _onTopicFrame(const QString &id, const StompFrame &frame);
    void _emit(const QString &id, const PresenceStatus &status);
    void _cancelOfflineTimer(const QString &id);
    void _stop(const QString &id);

    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<WebSocketService> _live;
    std::map<QString, std::shared_ptr<PresenceStream>> _streams;
    std::map<QString, WebSocketService::Unsubscribe> _subscriptions;
    std::map<QString, TimerId> _offlineTimers;
    // Topic frames seen per id, so that a REST answer overtaken by one is dropped.
    std::map<QString, quint64> _topicFrames;
    LifetimeGuard _lifetime;
};

} // namespace cv
