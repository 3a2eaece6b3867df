#pragma once
// One way for services to read a record or a list and to send a change over
// the REST client, with one error policy:
// - an expected status (200 unless told) is answered, its body parsed;
// - a 4xx is raised as ApiError::fromResponse where the caller shows the
//   server's reason (ClientErrors::raise), else handled like the failures below;
// - any other outcome (another status, no answer, time limit, an unreadable
//   body) is logged once as "<what> failed" with its cause and answered with
//   nothing, so the service returns its default;
// - a status the call names as "nothing there" answers nothing unlogged.
// Bodies are never logged: they may hold personal data or secrets.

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
