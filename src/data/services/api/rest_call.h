#pragma once
// The way for services to read a record or a list and to send a change over
// the REST client when the call's error behaviour fits this one policy:
// - an expected status (200 unless told) is answered, its body parsed;
// - a 4xx is raised as ApiError::fromResponse where the caller shows the
//   server's reason (ClientErrors::raise), else handled like the failures below;
// - any other outcome (another status, no answer, time limit, an unreadable
//   body) is logged once as "<what> failed" with its cause and answered with
//   nothing, so the service returns its default;
// - a status the call names as "nothing there" answers nothing unlogged.
// Bodies are never logged: they may hold personal data or secrets.
//
// Sent by hand, grouped by why (their callers rely on other behaviour).
// Failures reach the caller:
// - DeviceService: the device list, revoking, deleting the account (the screens tell an unreachable server apart).
// - ApiKeyServer: the key uploads (status not read) and the prekey count.
// - ApiDeviceDirectory::fetchDeviceIds: an unreadable list or no answer raises.
// - ChatMediaService: the encrypted upload and the viewed marks raise on every failure.
// - AccountExportService::fetchExport: ApiError for every status but 200, 5xx included.
// - ArchiveService upload and outbox flush: a failed batch raises so that it waits in the outbox.
// They tell several statuses apart or raise typed errors:
// - IdentityService::getIdentity: 404 is "no identity", any other failure raises.
// - ProfileService::loadProfile: 404 is "no profile yet", apart from every failure.
// - IdentityService create and update: only 400 raises ApiError; no answer raises ApiUnavailable.
// - ApiPreKeyBundleSource: status and body go to SignalProtocolService, which raises CryptoError.
// A failed status answers the default without a log line:
// - ArchiveService fetch and deleted ids (a page also keeps its raw body to notice repeats).
// - PresenceService fetch; ApiDeviceDirectory::ownUserUuid (no answer logged at debug level).
// - DiagnosticsReporter flush: the batch stays and is tried again later.
// - AccountExportService image download: also bounded in size; other hosts get a plain request.
// - SafeSpaceService read and reveal marks: the status is not read (sent again with the next read).
// Not through the ApiClient: sign-in, refresh and logout (auth), Google and Drive, MediaFetcher, link previews.

#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/api/http_message.h"
#include "util/json.h"

namespace cv {

enum class ClientErrors { answerDefault, raise };

struct RestCall {
    // Names the operation in the log line.
    QString what;
    QList<int> expected{200};
    ClientErrors clientErrors = ClientErrors::answerDefault;
    // Statuses that mean "nothing there" (a 404 for a conversation not begun,
    // a 204 for no match): the default without an error line.
    QList<int> nothingThere{};
    // What the call is about, for the log: "<what> failed for <subject>".
    QString subject{};
};

// A request without a body for a null `body`, else with its JSON text.
HttpRequest restRequest(QByteArray method, QUrl url, const Json &body = nullptr);

// Writes the one log line of a failed call.
void logRestFailure(const RestCall &call, const QString &cause);

// The answer when its status is expected; nothing (logged) otherwise.
QCoro::Task<std::optional<HttpResponse>> sendRequest(ApiClient &api, HttpRequest request, RestCall call);

// Whether the answer's status is expected.
QCoro::Task<bool> sendExpecting(ApiClient &api, HttpRequest request, RestCall call);

namespace detail {

// Takes the request already started so that no reference to the client is
// held across a suspension.
template <typename T>
QCoro::Task<std::optional<T>> parseAnswer(QCoro::Task<std::optional<HttpResponse>> answer, RestCall call,
                                          std::function<T(const Json &)> parse) {
    const std::optional<HttpResponse> response = co_await std::move(answer);
    if (!response) co_return std::nullopt;
    try {
        co_return parse(parseJson(response->body));
    } catch (const std::exception &error) {
        logRestFailure(call, QStringLiteral("unreadable answer: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
}

} // namespace detail

// The parsed body of an expected answer; a parse failure is logged and
// answers nothing.
template <typename T>
QCoro::Task<std::optional<T>> requestRecord(ApiClient &api, HttpRequest request, RestCall call,
                                            std::function<T(const Json &)> parse) {
    auto answer = sendRequest(api, std::move(request), call);
    return detail::parseAnswer<T>(std::move(answer), std::move(call), std::move(parse));
}

template <typename T>
QCoro::Task<std::optional<T>> fetchRecord(ApiClient &api, QUrl url, RestCall call,
                                          std::function<T(const Json &)> parse) {
    return requestRecord<T>(api, restRequest("GET", std::move(url)), std::move(call), std::move(parse));
}

// A JSON array body, every item parsed; one item that does not parse fails
// the whole list.
template <typename T>
QCoro::Task<std::optional<QList<T>>> fetchList(ApiClient &api, QUrl url, RestCall call,
                                               std::function<T(const Json &)> parseItem) {
    std::function<QList<T>(const Json &)> parse = [parseItem](const Json &body) {
        if (!body.is_array()) throw JsonTypeError("Expected a JSON array");
        QList<T> items;
        items.reserve(qsizetype(body.size()));
        for (const Json &item : body)
            items.append(parseItem(item));
        return items;
    };
    return fetchRecord<QList<T>>(api, std::move(url), std::move(call), std::move(parse));
}

// For list items that must be JSON objects.
template <typename T> std::function<T(const Json &)> objectItem(std::function<T(const Json &)> parse) {
    return [parse](const Json &item) {
        if (!item.is_object()) throw JsonTypeError("Expected a JSON object");
        return parse(item);
    };
}

} // namespace cv
