/*
 * Sends requests with a bearer token and keeps that token current. send compares the clock with
 * the stored expiry, waits for a renewal if it is due and then adds the header. The constructor's
 * checks carry the rest, since _renew dereferences the refresh token without testing it.
 */
#include "data/services/auth/google_api_client.h"

#include "data/services/auth/oauth_loopback_flow.h"
#include "util/clock.h"

namespace cv {

namespace {
constexpr qint64 kRenewalTimeoutMs = 30'000;
}

GoogleApiClient::GoogleApiClient(GoogleCredentials credentials, GoogleOAuthSettings settings,
                                 std::shared_ptr<HttpTransport> transport)
    : _credentials(std::move(credentials)), _settings(std::move(settings)), _transport(std::move(transport)) {
    if (_credentials.tokenType != QLatin1String("Bearer"))
        throw std::invalid_argument("Only Bearer access tokens are supported");
    if (!_credentials.refreshToken || _credentials.refreshToken->isEmpty())
        throw std::invalid_argument("The credentials hold no refresh token");
}

QCoro::Task<HttpResponse> GoogleApiClient::send(HttpRequest request) {
    // The expiry instant itself counts as expired. The header is set after this wait so that it
    // carries the renewed token; when the renewal fails, the request is not sent.
    if (Clock::instance().nowMicros() >= _credentials.expiry.micros()) co_await _renewOnce();
    request.setHeader("Authorization", QByteArrayLiteral("Bearer ") + _credentials.accessToken.toUtf8());
    co_return co_await _transport->send(std::move(request));
}

QCoro::Task<void> GoogleApiClient::_renewOnce() {
    return _renewal.run([this] { return _renew(); });
}

QCoro::Task<void> GoogleApiClient::_renew() {
    const HttpResponse response = co_await _transport->send(tokenRefreshRequest(_settings, *_credentials.refreshToken),
                                                            {std::nullopt, kRenewalTimeoutMs, std::nullopt});
    if (response.status != 200)
        throw std::runtime_error("Google token renewal failed with status " + std::to_string(response.status));
    // Parsed in full before the first assignment, so a bad answer leaves the old credentials
    // untouched. The refresh token and the scopes stay as they were.
    const auto renewed = GoogleCredentials::fromTokenResponse(parseJson(response.body), DateTime::nowUtc());
    _credentials.accessToken = renewed.accessToken;
    _credentials.tokenType = renewed.tokenType;
    _credentials.expiry = renewed.expiry;
    if (renewed.idToken) _credentials.idToken = renewed.idToken;
}

} // namespace cv
