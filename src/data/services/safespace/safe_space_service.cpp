#include "data/services/safespace/safe_space_service.h"

#include "data/services/api/api_url.h"

namespace cv {

namespace {
// The items of a JSON array body, each required to be an object.
Json arrayOfObjects(const QByteArray &body) {
    Json json = parseJson(body);
    if (!json.is_array()) throw JsonTypeError("Expected a JSON array");
    for (const auto &item : json)
        if (!item.is_object()) throw JsonTypeError("Expected a JSON object");
    return json;
}
} // namespace

QCoro::Task<QList<Match>> SafeSpaceService::getMatches() {
    auto alive = _alive;
    auto api = _api;
    QList<Match> matches;
    try {
        const QUrl url = apiUrl(ApiEndpoint::safespaceMatches);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return QList<Match>();
        for (const auto &item : arrayOfObjects(response.body))
            matches.append(Match::fromJson(item));
    } catch (...) {
        co_return QList<Match>();
    }
    if (*alive) _cachedMatches = matches;
    co_return matches;
}

QCoro::Task<QList<SafeSpaceMessage>> SafeSpaceService::getMessages(QString partnerUuid, std::optional<DateTime> since) {
    auto api = _api;
    QList<SafeSpaceMessage> messages;
    try {
        QUrl url = apiUrl(ApiEndpoint::safespaceMessages, partnerUuid);
        if (since) {
            // Encoded by hand: QUrlQuery would leave the colons of the time as they are.
            const QByteArray value = QUrl::toPercentEncoding(since->toUtc().toIso8601());
            url.setQuery(QStringLiteral("since=") + QString::fromLatin1(value), QUrl::StrictMode);
        }
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return QList<SafeSpaceMessage>();
        for (const auto &item : arrayOfObjects(response.body))
            messages.append(SafeSpaceMessage::fromJson(item));
    } catch (...) {
        co_return QList<SafeSpaceMessage>();
    }
    co_return messages;
}

QCoro::Task<void> SafeSpaceService::putMark(ApiEndpoint endpoint, QString partnerUuid) {
    auto api = _api;
    try {
        HttpRequest request;
        request.method = "PUT";
        request.url = apiUrl(endpoint, partnerUuid);
        request.body = QByteArray(""); // the empty text; the client adds the JSON content type
        co_await api->send(std::move(request));
    } catch (...) {
        // A mark that does not arrive is sent again with the next read of the conversation.
    }
}

QCoro::Task<void> SafeSpaceService::markRead(QString partnerUuid) {
    return putMark(ApiEndpoint::safespaceRead, std::move(partnerUuid));
}

QCoro::Task<void> SafeSpaceService::markRevealSeen(QString partnerUuid) {
    return putMark(ApiEndpoint::safespaceReveal, std::move(partnerUuid));
}

QCoro::Task<bool> SafeSpaceService::deleteMatch(QString partnerUuid) {
    auto alive = _alive;
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::safespaceDeleteMatch, partnerUuid);
        const HttpResponse response = co_await api->deleteResource(url);
        if (response.status != 204) co_return false;
    } catch (...) {
        co_return false;
    }
    if (*alive && _cachedMatches) {
        QList<Match> kept;
        for (const Match &match : *_cachedMatches)
            if (match.partnerUuid != partnerUuid) kept.append(match);
        _cachedMatches = kept;
    }
    co_return true;
}

} // namespace cv
