/*
 * Obtains, renews, hands out and discards the tokens of the active account. A login exchanges the
 * ID token, activates the account named in the answer and then stores the pair; later calls take
 * the access token from memory, from storage or from a refresh. Work that suspends binds the key
 * store to the scope at its start, so a switch of account cannot redirect its reads and writes. It
 * also takes a lifetime token and checks it before touching members again, since the service may
 * be destroyed while it waits.
 */
#include "data/services/auth/auth_service.h"

#include "config/app_config.h"
#include "data/services/auth/jwt.h"
#include "data/services/core/logger.h"
#include "util/clock.h"

namespace cv {

namespace {
// Carries no Authorization header: the login and the refresh that use it prove themselves by the
// token in the body.
HttpRequest jsonPost(const QUrl &url, const Json &body) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.setHeader("Content-Type", "application/json");
    request.body = dumpJson(body);
    return request;
}
} // namespace

AuthService::AuthService(std::shared_ptr<crypto::KeyStore> store, AuthServiceHooks hooks, GoogleOAuthSettings google,
                         std::shared_ptr<HttpTransport> transport)
    : _store(std::move(store)), _hooks(std::move(hooks)), _google(std::move(google)), _transport(std::move(transport)) {
}

// Coroutines still suspended see their lifetime token as dead when they resume and leave the
// destroyed members alone.
AuthService::~AuthService() { _lifetime.expire(); }

// The expiry is in seconds and the clock in milliseconds: an expiry of 1000 read at 990000 ms
// leaves 1000000 - 990000 = 10000 ms.
std::optional<qint64> AuthService::timeUntilExpiryMs(const QString &token) {
    const auto exp = jwt::expirySeconds(token);
    if (!exp) return std::nullopt;
    return *exp * 1000 - Clock::instance().nowMs();
}

// A token whose expiry cannot be read counts as expired.
bool AuthService::_isExpired(const QString &token) {
    const auto left = timeUntilExpiryMs(token);
    return !left || *left < 0;
}

std::optional<QString> AuthService::accessTokenSync() const {
    // The scope is compared at each use, so a token cached for one account is not handed out after
    // a switch, even if nobody cleared the cache.
    if (!_cachedAccessToken || _cachedAccessToken->scope != _store->scopeToken()) return std::nullopt;
    const auto &token = _cachedAccessToken->token;
    if (token && !_isExpired(*token)) return token;
    return std::nullopt;
}

void AuthService::_cacheToken(const QString &scope, std::optional<QString> token) {
    // The callers have suspended since they chose the scope, so another account may be active by
    // now; its cache entry must not be overwritten.
    if (scope != _store->scopeToken()) return;
    _cachedAccessToken = CachedToken{scope, std::move(token)};
}

QCoro::Task<std::optional<QString>> AuthService::accessToken() {
    if (auto cached = accessTokenSync()) co_return cached;
    const LifetimeToken lifetime = _lifetime.token();
    auto store = crypto::boundToCurrentScope(_store);
    auto stored = co_await store->read(QString::fromLatin1(kAccessTokenKey));
    if (lifetime.alive()) _cacheToken(store->scopeToken(), stored);
    // May be an expired token, or one of an account that was left during the read;
    // ensureValidToken checks for both.
    co_return stored;
}

QCoro::Task<std::optional<QString>> AuthService::ensureValidToken() {
    const LifetimeToken lifetime = _lifetime.token();
    // Remembered before the first suspension, to be compared after each one.
    const QString scope = _store->scopeToken();
    auto token = co_await accessToken();
    if (!lifetime.alive() || scope != _store->scopeToken()) co_return std::nullopt;
    if (token) {
        const auto left = timeUntilExpiryMs(*token);
        // With exactly 60000 ms left the token is refreshed, with 60001 it is returned as it is.
        if (left && *left > kExpiringSoonMs) co_return token;
    }
    // A token with 30 s left has not expired, so accessTokenSync could still hand it out while the
    // refresh runs.
    clearCachedToken();
    Logger::debug(QStringLiteral("Access token expired or expiring soon. Attempting refresh..."));
    const bool refreshed = co_await refreshSession();
    // A token obtained for the account left meanwhile is not this one's.
    if (!lifetime.alive() || scope != _store->scopeToken()) co_return std::nullopt;
    // The refresh has put the new token in the cache; this still answers nothing if that one is
    // already expired or unreadable.
    if (refreshed) co_return accessTokenSync();
    Logger::error(QStringLiteral("Could not obtain a valid token after refresh attempt."));
    co_return std::nullopt;
}

QCoro::Task<bool> AuthService::refreshSession() {
    co_return co_await refreshSessionOutcome() == RefreshOutcome::refreshed;
}

QCoro::Task<RefreshOutcome> AuthService::refreshSessionOutcome() {
    // Bound here, at the call: the refresh reads, sends and stores for this
    // account even when another one is activated while it runs.
    auto store = crypto::boundToCurrentScope(_store);
    // The first call for a scope creates its entry. Accounts have separate flights, so a caller
    // never receives the outcome of another account's refresh.
    return _refreshes[store->scopeToken()].run([this, store] { return _runRefresh(store); });
}

namespace {
// The answers by which the backend refuses the refresh token itself. Any
// other status (a proxy's 408, a rate limiter's 429, a 5xx) may pass and must
// not cost the account its keys.
bool refusesRefreshToken(int status) { return status == 400 || status == 401 || status == 403; }
} // namespace

QCoro::Task<RefreshOutcome> AuthService::_runRefresh(std::shared_ptr<crypto::KeyStore> store) {
    const LifetimeToken lifetime = _lifetime.token();
    // A copy of the pointer keeps the transport alive for the request even if the service is
    // destroyed meanwhile.
    auto transport = _transport;
    try {
        const auto refreshToken = co_await store->read(QString::fromLatin1(kRefreshTokenKey));
        // Nothing was sent, so this is a failure and not a rejection by the backend.
        if (!refreshToken) co_return RefreshOutcome::failed;
        Json body = Json::object();
        body["refresh_token"] = *refreshToken;
        const HttpResponse response = co_await transport->send(
            jsonPost(AppConfig::url(ApiEndpoint::refreshToken), body), {std::nullopt, kRefreshTimeoutMs, std::nullopt});
        if (response.status == 200) {
            const AuthResponse session = AuthResponse::fromJson(parseJson(response.body));
            co_await store->write(QString::fromLatin1(kAccessTokenKey), session.accessToken);
            co_await store->write(QString::fromLatin1(kRefreshTokenKey), session.refreshToken);
            // Comes after both writes: if storing throws, the cache keeps what it had and the
            // outcome is failed.
            if (lifetime.alive()) _cacheToken(store->scopeToken(), session.accessToken);
            co_return RefreshOutcome::refreshed;
        }
        // For example 401 gives rejected, while 429 and 503 give failed, as does an exception from
        // the transport, the parsing or the storage.
        if (refusesRefreshToken(response.status)) co_return RefreshOutcome::rejected;
        co_return RefreshOutcome::failed;
    } catch (...) {
        Logger::error(QStringLiteral("Exception during session refresh"), currentExceptionText());
        co_return RefreshOutcome::failed;
    }
}

// Has no catch of its own: errors of the transport and an unreadable body under status 200 reach
// the caller, while a refused login answers nothing.
QCoro::Task<std::optional<AuthResponse>> AuthService::_exchangeIdTokenWithBackend(std::optional<QString> idToken) {
    if (!idToken) {
        Logger::error(QStringLiteral("exchangeIdTokenWithBackend: idToken is null"));
        co_return std::nullopt;
    }
    const LifetimeToken lifetime = _lifetime.token();
    auto transport = _transport;
    const QUrl url = AppConfig::url(ApiEndpoint::googleLogin);
    Logger::debug(QStringLiteral("Sending id_token to backend: ") + url.toString());
    Json body = Json::object();
    body["id_token"] = *idToken;
    const HttpResponse response =
        co_await transport->send(jsonPost(url, body), {std::nullopt, kBackendLoginTimeoutMs, std::nullopt});
    Logger::debug(QStringLiteral("Backend response: ") + QString::number(response.status));
    if (response.status != 200) {
        Logger::error(QStringLiteral("Backend login failed: ") + QString::number(response.status) +
                      QStringLiteral(" — ") + response.bodyText());
        co_return std::nullopt;
    }
    const AuthResponse session = AuthResponse::fromJson(parseJson(response.body));
    if (!jwt::payload(session.accessToken)) throw std::runtime_error("Backend access token is unreadable");
    const auto accountId = jwt::subject(session.accessToken);
    // Without an account id the tokens would land in whatever scope is active.
    if (!accountId || accountId->isEmpty()) {
        Logger::error(QStringLiteral("Backend login failed: the access token names no account"));
        co_return std::nullopt;
    }
    if (!lifetime.alive()) co_return std::nullopt;
    // Copied so that the functions outlive the service if it is destroyed while one of them runs.
    auto hooks = _hooks;
    // The order matters: the previous account's state goes first, then the new account becomes
    // active, and only then are the tokens stored, because _storeSession writes to the scope
    // active at that moment.
    if (hooks.teardownInMemory) co_await hooks.teardownInMemory();
    if (hooks.activateAccount) co_await hooks.activateAccount(*accountId);
    if (!lifetime.alive()) co_return std::nullopt;
    co_await _storeSession(session);
    co_return session;
}

QCoro::Task<void> AuthService::_storeSession(AuthResponse session) {
    const LifetimeToken lifetime = _lifetime.token();
    auto store = crypto::boundToCurrentScope(_store);
    co_await store->write(QString::fromLatin1(kAccessTokenKey), session.accessToken);
    co_await store->write(QString::fromLatin1(kRefreshTokenKey), session.refreshToken);
    if (lifetime.alive()) _cacheToken(store->scopeToken(), session.accessToken);
}

QCoro::Task<void> AuthService::_tellBackendDeviceLeaves(std::shared_ptr<crypto::KeyStore> store) {
    auto transport = _transport;
    auto deviceIdOf = _hooks.deviceId;
    try {
        // Read from the bound store, so the request carries the token of the account that is
        // leaving.
        const auto token = co_await store->read(QString::fromLatin1(kAccessTokenKey));
        if (!token || !deviceIdOf) co_return;
        const QString deviceId = co_await deviceIdOf();
        HttpRequest request;
        request.method = "DELETE";
        // Encoding keeps the id a single path segment: a slash in it becomes %2F.
        request.url = QUrl(AppConfig::baseUrl() + QStringLiteral("/api/v1/devices/") +
                           QString::fromUtf8(QUrl::toPercentEncoding(deviceId)));
        request.setHeader("Authorization", QByteArrayLiteral("Bearer ") + token->toUtf8());
        request.setHeader("X-Device-Id", deviceId.toUtf8());
        // The answer's status is not looked at; the sign-out goes on whatever the backend says.
        co_await transport->send(request, {std::nullopt, kLogoutRequestTimeoutMs, std::nullopt});
    } catch (...) {
        // Best effort: the device list on the server is tidied up later.
        Logger::debug(QStringLiteral("Device sign-out request failed: ") + currentExceptionText());
    }
}

QCoro::Task<void> AuthService::logout() {
    const LifetimeToken lifetime = _lifetime.token();
    auto store = crypto::boundToCurrentScope(_store);
    auto hooks = _hooks;
    // Must come before the scope is deleted, as the request needs the access token stored there.
    co_await _tellBackendDeviceLeaves(store);
    // Another account was activated meanwhile: the one signing out loses its
    // tokens and keys, the active one keeps its state and stays signed in.
    if (lifetime.alive() && store->scopeToken() != _store->scopeToken()) {
        if (!store->scopeToken().isEmpty()) co_await store->deleteOwnScope();
        co_return;
    }
    if (lifetime.alive()) clearCachedToken();
    // Every sign-out, chosen or forced, leaves no live session and no
    // in-memory state of the account behind before its scope is cleared.
    if (hooks.teardownInMemory) co_await hooks.teardownInMemory();
    // Without an active account the scope is empty, and deleting "every key of
    // the scope" would reach the other accounts and the device id.
    const bool accountActive = !hooks.hasActiveAccount || hooks.hasActiveAccount();
    if (accountActive) co_await store->deleteOwnScope();
    if (hooks.deactivateAccount) co_await hooks.deactivateAccount();
    if (hooks.resetEncryption) co_await hooks.resetEncryption();
}

} // namespace cv
