/*
 * Sends a request through the client and sorts the outcome by the rules in RestCall. awaitAnswer
 * returns the response for an expected status and nullopt for other outcomes, logging those that
 * count as failures; a client error can be raised as ApiError instead. sendExpecting reduces the
 * same result to a bool.
 */
#include "data/services/api/rest_call.h"

#include "data/services/api/api_error.h"
#include "data/services/api/http_transport.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

HttpRequest restRequest(QByteArray method, QUrl url, const Json &body) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    if (!body.is_null()) request.body = dumpJson(body);
    return request;
}

void logRestFailure(const RestCall &call, const QString &cause) {
    QString line = call.what + QStringLiteral(" failed");
    if (!call.subject.isEmpty()) line += QStringLiteral(" for ") + call.subject;
    Logger::error(line, cause);
}

namespace {

// Takes the request already started so that no reference to the client is
// held across a suspension.
QCoro::Task<std::optional<HttpResponse>> awaitAnswer(QCoro::Task<HttpResponse> sent, RestCall call) {
    HttpResponse response;
    // Only the await is inside the try, so the ApiError thrown further down reaches the caller.
    // The specific handlers must stand before std::exception, which would catch them all.
    try {
        response = co_await std::move(sent);
    } catch (const TransportError &error) {
        logRestFailure(call, QStringLiteral("server unreachable: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    } catch (const TimeoutError &) {
        logRestFailure(call, QStringLiteral("server unreachable: no answer in time"));
        co_return std::nullopt;
    } catch (const ApiUnavailable &) {
        logRestFailure(call, QStringLiteral("server unreachable"));
        co_return std::nullopt;
    } catch (const std::exception &error) {
        logRestFailure(call, QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    // The order decides: a status in both lists counts as expected, and one in nothingThere ends
    // without a log line or an error, even if it is a 4xx.
    if (call.expected.contains(response.status)) co_return response;
    if (call.nothingThere.contains(response.status)) co_return std::nullopt;
    const bool clientError = response.status >= 400 && response.status < 500;
    if (clientError && call.clientErrors == ClientErrors::raise) throw ApiError::fromResponse(response);
    logRestFailure(call, QStringLiteral("status ") + QString::number(response.status));
    co_return std::nullopt;
}

// True means an expected status, even with an empty body. An ApiError passes through to the
// caller.
QCoro::Task<bool> isAnswered(QCoro::Task<std::optional<HttpResponse>> answer) {
    co_return (co_await std::move(answer)).has_value();
}

} // namespace

// Not a coroutine: api.send is called right away, and `api` is not needed once this returns.
QCoro::Task<std::optional<HttpResponse>> sendRequest(ApiClient &api, HttpRequest request, RestCall call) {
    return awaitAnswer(api.send(std::move(request)), std::move(call));
}

QCoro::Task<bool> sendExpecting(ApiClient &api, HttpRequest request, RestCall call) {
    return isAnswered(sendRequest(api, std::move(request), std::move(call)));
}

} // namespace cv
