/*
 * Turns each REST call into an authenticated exchange: the verb helpers build a request through
 * _request, and send adds the headers, hands it to the transport and reacts to the status. A 403
 * or a 401 can lead on to a route change, a token refresh with one resend, or the shared forced
 * logout. The client may be destroyed or the account switched while a coroutine is suspended, so
 * send works on local copies and checks both conditions before it touches a member again.
 */
#include "data/services/api/api_client.h"

#include "data/services/core/logger.h"

namespace cv {

namespace {
QByteArray bearer(const QString &token) { return QByteArrayLiteral("Bearer ") + token.toUtf8(); }

// Status and header must both match: a 403 with another code, or with none, is an ordinary answer.
// The code is lowered first, so "ACCOUNT_BANNED" matches too.
bool isBanAnswer(const HttpResponse &response) {
    if (response.status != 403) return false;
    const auto code = response.header("x-error-code");
    return code && code->toLower() == "account_banned";
}
} // namespace

ApiClient::ApiClient(std::shared_ptr<ApiSession> session, ApiClientHooks hooks,
                     std::shared_ptr<HttpTransport> transport)
    : _session(std::move(session)), _hooks(std::move(hooks)), _transport(std::move(transport)) {}

// Coroutines still suspended in send or _runForcedLogout find their token no longer alive and
// leave the members alone.
ApiClient::~ApiClient() { _lifetime.expire(); }

QCoro::Task<HttpResponse> ApiClient::send(HttpRequest request) {
    const LifetimeToken lifetime = _lifetime.token();
    // These copies live in the coroutine frame and stay usable if the client goes away during an
    // await.
    auto session = _session;
    auto transport = _transport;
    auto deviceIdOf = _hooks.deviceId;
    const HttpLimits limits{kHeadersTimeoutMs, std::nullopt, std::nullopt};
    // The answer, its refresh and its resend belong to this account; after a
    // switch they are dropped, never acted on in the next account's name.
    const QString account = session->accountScope();
    auto switched = [session, account] { return session->accountScope() != account; };

    // setHeader replaces, so a caller's own Authorization value is overwritten when there is a
    // token and kept when there is none.
    if (auto token = co_await session->accessToken()) request.setHeader("Authorization", bearer(*token));
    if (deviceIdOf) {
        const QString deviceId = co_await deviceIdOf();
        request.setHeader("X-Device-Id", deviceId.toUtf8());
    }
    // Qt writes the Content-Type of a multipart body itself, because it has to name the boundary
    // between the parts.
    if (!request.isMultipart()) request.setHeader("Content-Type", "application/json");

    HttpResponse response = co_await transport->send(request, limits);
    if (!lifetime.alive() || switched()) co_return response;

    if (isBanAnswer(response)) {
        _navigate(QStringLiteral("/banned"));
        co_return response;
    }
    if (response.status != 401) co_return response;

    const RefreshOutcome outcome = co_await session->refreshSessionOutcome();
    if (!lifetime.alive() || switched()) co_return response;
    if (outcome == RefreshOutcome::rejected) {
        co_await forceLogout();
        co_return response;
    }
    // A refresh that failed for now (outage, 5xx) keeps the account signed in.
    if (outcome == RefreshOutcome::failed || request.isMultipart()) co_return response;

    // Reached only after a successful refresh. The copy keeps the body and the other headers, and
    // the second answer is returned unexamined, so another 401 starts no further refresh.
    HttpRequest retry = request;
    const auto token = co_await session->accessToken();
    if (!lifetime.alive() || switched()) co_return response;
    if (token) retry.setHeader("Authorization", bearer(*token));
    co_return co_await transport->send(retry, limits);
}

QCoro::Task<void> ApiClient::forceLogout() {
    // Not a coroutine itself: the operation is handed over outside any co_await.
    return _forcedLogout.run([this] { return _runForcedLogout(); });
}

QCoro::Task<void> ApiClient::_runForcedLogout() {
    const LifetimeToken lifetime = _lifetime.token();
    auto session = _session;
    if (_hooks.disconnectPresence) _hooks.disconnectPresence();
    if (_hooks.disconnectLiveConnection) _hooks.disconnectLiveConnection();
    // A failed logout is logged and goes no further, so the user still gets to the login route.
    try {
        co_await session->logout();
    } catch (...) {
        Logger::error(QStringLiteral("Forced logout failed"), currentExceptionText());
    }
    if (lifetime.alive()) _navigate(QStringLiteral("/login"));
}

void ApiClient::_navigate(const QString &route) {
    if (_hooks.replaceAllRoutes) _hooks.replaceAllRoutes(route);
}

QCoro::Task<HttpResponse> ApiClient::_request(QByteArray method, QUrl url, Json body, HttpHeaders headers) {
    HttpRequest outgoing;
    outgoing.method = std::move(method);
    outgoing.url = std::move(url);
    outgoing.headers = std::move(headers);
    // get passes nullptr, which arrives as a JSON null and leaves the body empty; the transport
    // then uses its plain GET call.
    if (!body.is_null()) outgoing.body = dumpJson(body);
    co_return co_await send(std::move(outgoing));
}

QCoro::Task<HttpResponse> ApiClient::get(QUrl url, HttpHeaders headers) {
    return _request("GET", std::move(url), nullptr, std::move(headers));
}
QCoro::Task<HttpResponse> ApiClient::post(QUrl url, Json body, HttpHeaders headers) {
    return _request("POST", std::move(url), std::move(body), std::move(headers));
}
QCoro::Task<HttpResponse> ApiClient::put(QUrl url, Json body, HttpHeaders headers) {
    return _request("PUT", std::move(url), std::move(body), std::move(headers));
}
QCoro::Task<HttpResponse> ApiClient::patch(QUrl url, Json body, HttpHeaders headers) {
    return _request("PATCH", std::move(url), std::move(body), std::move(headers));
}
QCoro::Task<HttpResponse> ApiClient::deleteResource(QUrl url, Json body, HttpHeaders headers) {
    return _request("DELETE", std::move(url), std::move(body), std::move(headers));
}

} // namespace cv
