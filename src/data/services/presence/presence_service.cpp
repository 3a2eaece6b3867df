#include "data/services/presence/presence_service.h"

#include <QUrl>

#include "config/app_config.h"
#include "data/services/api/api_client.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {

// The endpoint's address with the id as one more path segment. The id is
// percent-encoded so that it can only ever name that one segment.
QUrl presenceUrl(ApiEndpoint endpoint, const QString &id) {
    return QUrl(AppConfig::url(endpoint).toString(QUrl::FullyEncoded) + QLatin1Char('/') +
                    QString::fromLatin1(QUrl::toPercentEncoding(id)),
                QUrl::StrictMode);
}

} // namespace

PresenceService::PresenceService(std::shared_ptr<ApiClient> api, std::shared_ptr<WebSocketService> live)
    : _api(std::move(api)), _live(std::move(live)) {}

PresenceService::~PresenceService() {
    _lifetime.expire();
    disconnect();
}

std::shared_ptr<PresenceStream> PresenceService::watch(const QString &identityId) {
    return _watch(identityId, ApiEndpoint::roulettePresence);
}

std::shared_ptr<PresenceStream> PresenceService::watchUser(const QString &userUuid) {
    return _watch(userUuid, ApiEndpoint::userPresence);
}

std::shared_ptr<PresenceStream> PresenceService::_watch(const QString &id, ApiEndpoint endpoint) {
    auto &stream = _streams[id];
    if (!stream) stream = std::make_shared<PresenceStream>();
    if (!_subscriptions.count(id)) {
        _subscriptions[id] =
            _live->subscribe(AppConfig::wsPresence(id),
                             _lifetime.guard([this, id](const StompFrame &frame) { _onTopicFrame(id, frame); }));
    }
    startDetached(_fetchInto(endpoint, id, stream), QStringLiteral("Presence fetch for ") + id);
    return stream;
}

QCoro::Task<void> PresenceService::_fetchInto(ApiEndpoint endpoint, QString id,
                                              std::shared_ptr<PresenceStream> stream) {
    const LifetimeToken lifetime = _lifetime.token();
    const quint64 framesBefore = _topicFrames[id];
    const auto status = co_await _fetch(endpoint, id);
    if (!lifetime.alive() || !status || stream->isClosed()) co_return;
    // A topic frame that came while the request was out is newer than its answer.
    if (_topicFrames[id] != framesBefore) co_return;
    _emit(id, *status);
}

QCoro::Task<std::optional<PresenceStatus>> PresenceService::fetch(QString identityId) {
    return _fetch(ApiEndpoint::roulettePresence, std::move(identityId));
}

QCoro::Task<std::optional<PresenceStatus>> PresenceService::fetchUser(QString userUuid) {
    return _fetch(ApiEndpoint::userPresence, std::move(userUuid));
}

QCoro::Task<std::optional<PresenceStatus>> PresenceService::_fetch(ApiEndpoint endpoint, QString id) {
    // The client is held here so the request can finish even if the service goes.
    auto api = _api;
    try {
        const HttpResponse response = co_await api->get(presenceUrl(endpoint, id));
        if (response.status != 200) co_return std::nullopt;
        co_return PresenceStatus::fromJson(parseJson(response.body));
    } catch (...) {
        Logger::error(QStringLiteral("Presence fetch failed for ") + id, currentExceptionText());
    }
    co_return std::nullopt;
}

void PresenceService::_onTopicFrame(const QString &id, const StompFrame &frame) {
    if (frame.body.isEmpty()) return;
    const auto it = _streams.find(id);
    if (it == _streams.end() || it->second->isClosed()) return;
    ++_topicFrames[id];
    // A malformed body raises into the live connection, which logs it.
    _emit(id, PresenceStatus::fromJson(parseJson(frame.body)));
}

void PresenceService::_emit(const QString &id, const PresenceStatus &status) {
    _cancelOfflineTimer(id);
    if (status.online) {
        if (auto it = _streams.find(id); it != _streams.end()) it->second->add(status);
        return;
    }
    // Offline waits: an online state within the delay cancels it, a newer
    // offline state replaces it.
    _offlineTimers[id] = Clock::instance().schedule(kOfflineDelayMs, _lifetime.guard([this, id, status] {
        _offlineTimers.erase(id);
        if (auto it = _streams.find(id); it != _streams.end()) it->second->add(status);
    }));
}

void PresenceService::_cancelOfflineTimer(const QString &id) {
    const auto it = _offlineTimers.find(id);
    if (it == _offlineTimers.end()) return;
    Clock::instance().cancel(it->second);
    _offlineTimers.erase(it);
}

void PresenceService::unwatch(const QString &id) {
    if (!_streams.count(id) && !_subscriptions.count(id) && !_offlineTimers.count(id)) return;
    _stop(id);
}

void PresenceService::_stop(const QString &id) {
    _cancelOfflineTimer(id);
    _topicFrames.erase(id);
    if (auto it = _subscriptions.find(id); it != _subscriptions.end()) {
        auto unsubscribe = std::move(it->second);
        _subscriptions.erase(it);
        if (unsubscribe) unsubscribe();
    }
    if (auto it = _streams.find(id); it != _streams.end()) {
        auto stream = std::move(it->second);
        _streams.erase(it);
        // Listeners may react to the close; the map is already consistent.
        stream->close();
    }
}

void PresenceService::disconnect() {
    std::vector<QString> ids;
    for (const auto &[id, stream] : _streams)
        ids.push_back(id);
    for (const auto &[id, unsubscribe] : _subscriptions)
        if (!_streams.count(id)) ids.push_back(id);
    for (const auto &id : ids)
        _stop(id);
    // Timers of ids that are gone already.
    for (const auto &[id, timer] : _offlineTimers)
        Clock::instance().cancel(timer);
    _offlineTimers.clear();
    _topicFrames.clear();
}

} // namespace cv
