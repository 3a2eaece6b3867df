/*
 * Runs the Safespace REST calls as coroutines over one shared ApiClient and keeps the last fetched
 * match list in memory. Each request works on its own copy of the client pointer, so it can finish
 * after the service is destroyed. getMatches and deleteMatch change the cached list after their
 * request, so both take a lifetime token first and check it before touching the member.
 * getMessages and the marks use only their own locals once the request is under way.
 */
#include "data/services/safespace/safe_space_service.h"

#include "data/services/api/api_url.h"
#include "data/services/api/rest_call.h"
#include "data/services/core/logger.h"
#include "domain/models/device_id_source.h"
#include "util/async.h"

namespace cv {

QCoro::Task<QList<Match>> SafeSpaceService::getMatches() {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    const auto matches =
        co_await fetchList<Match>(*api, apiUrl(ApiEndpoint::safespaceMatches), {QStringLiteral("getMatches")},
                                  objectItem<Match>([](const Json &item) { return Match::fromJson(item); }));
    if (!matches) co_return QList<Match>();
    // The caller still gets the list when the service is gone; only the cache update is skipped.
    // An empty answer is cached too, which differs from never having fetched.
    if (lifetime.alive()) _cachedMatches = matches;
    co_return *matches;
}

QCoro::Task<QList<SafeSpaceMessage>> SafeSpaceService::getMessages(QString partnerUuid, std::optional<DateTime> since,
                                                                   std::optional<QString> ownDeviceId) {
    auto api = _api;
    // Settled before the request, so every message of one answer is read for the same device.
    if (!ownDeviceId) ownDeviceId = DeviceIdSource::current();
    QUrl url = apiUrl(ApiEndpoint::safespaceMessages, partnerUuid);
    if (since) {
        // Encoded by hand: QUrlQuery would leave the colons of the time as they are.
        const QByteArray value = QUrl::toPercentEncoding(since->toUtc().toIso8601());
        // The value is already percent-encoded: 10:30 travels as 10%3A30.
        url.setQuery(QStringLiteral("since=") + QString::fromLatin1(value), QUrl::StrictMode);
    }
    const auto messages =
        co_await fetchList<SafeSpaceMessage>(*api, url, {QStringLiteral("getMessages"), {200}, {}, {}, partnerUuid},
                                             objectItem<SafeSpaceMessage>([ownDeviceId](const Json &item) {
                                                 return SafeSpaceMessage::fromJson(item, ownDeviceId);
                                             }));
    // A failed request and an empty conversation look the same to the caller.
    co_return messages.value_or(QList<SafeSpaceMessage>());
}

QCoro::Task<void> SafeSpaceService::_putMark(ApiEndpoint endpoint, QString partnerUuid) {
    auto api = _api;
    try {
        HttpRequest request;
        request.method = "PUT";
        request.url = apiUrl(endpoint, partnerUuid);
        request.body = QByteArray(""); // the empty text; the client adds the JSON content type
        co_await api->send(std::move(request));
    } catch (...) {
        // A mark that does not arrive is sent again with the next read of the conversation.
        Logger::error(QStringLiteral("SafeSpace mark not sent for ") + partnerUuid, currentExceptionText());
    }
}

QCoro::Task<void> SafeSpaceService::markRead(QString partnerUuid) {
    return _putMark(ApiEndpoint::safespaceRead, std::move(partnerUuid));
}

QCoro::Task<void> SafeSpaceService::markRevealSeen(QString partnerUuid) {
    return _putMark(ApiEndpoint::safespaceReveal, std::move(partnerUuid));
}

QCoro::Task<bool> SafeSpaceService::deleteMatch(QString partnerUuid) {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    if (!co_await sendExpecting(*api, restRequest("DELETE", apiUrl(ApiEndpoint::safespaceDeleteMatch, partnerUuid)),
                                {QStringLiteral("deleteMatch"), {204}}))
        co_return false;
    if (lifetime.alive() && _cachedMatches) {
        // Filters the list as it stands after the request, so a getMatches that finished meanwhile
        // is respected: A, B, C without B leaves A, C. With nothing cached, the cache stays unset
        // instead of becoming an empty list.
        QList<Match> kept;
        for (const Match &match : *_cachedMatches)
            if (match.partnerUuid != partnerUuid) kept.append(match);
        _cachedMatches = kept;
    }
    co_return true;
}

} // namespace cv
