/*
 * Carries out the browser half of an OAuth authorization and builds the token requests that follow
 * it. authorizeInBrowser creates the secrets, starts the loopback server, opens the authorization
 * URL and waits for the redirect. Its result holds what codeExchangeRequest needs, along with the
 * running server, through which the caller must answer the browser. Both token requests are form
 * posts to the same address and are sent by the callers.
 */
#include "data/services/auth/oauth_loopback_flow.h"

#include <QList>
#include <QPair>

#include "data/services/auth/pkce.h"
#include "data/services/core/logger.h"
#include "platform/url_launcher_plugin.h"

namespace cv {

namespace {
using Params = QList<QPair<QString, QString>>;

// Encodes keys and values separately, so a '&' or '=' inside a value cannot split it. A scope of
// "openid email" becomes "scope=openid%20email".
QByteArray encodeParams(const Params &params) {
    QByteArray out;
    for (const auto &[key, value] : params) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

HttpRequest formPost(const QUrl &url, const Params &params) {
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    request.body = encodeParams(params);
    return request;
}
} // namespace

QUrl authorizationUrl(const GoogleOAuthSettings &settings, const QString &scope, const QString &redirectUri,
                      const QString &codeChallenge, const QString &state) {
    QUrl url = settings.authorizationUrl;
    // A query already present in the configured address is kept in front: "a=1" yields
    // "a=1&client_id=...".
    const QByteArray existing = url.query(QUrl::FullyEncoded).toLatin1();
    // Offline access asks Google for a refresh token, without which the GoogleApiClient
    // constructor refuses the credentials. The state comes back in the redirect and is what the
    // loopback server compares.
    const QByteArray added = encodeParams({{"client_id", settings.clientId},
                                           {"redirect_uri", redirectUri},
                                           {"response_type", "code"},
                                           {"scope", scope},
                                           {"code_challenge", codeChallenge},
                                           {"code_challenge_method", "S256"},
                                           {"access_type", "offline"},
                                           {"state", state}});
    // The text is already percent-encoded, and strict mode takes it as such instead of trying to
    // repair it.
    url.setQuery(QString::fromLatin1(existing.isEmpty() ? added : existing + '&' + added), QUrl::StrictMode);
    return url;
}

QCoro::Task<BrowserAuthorization> authorizeInBrowser(GoogleOAuthSettings settings, QString scope, qint64 waitMs,
                                                     QString launchFailureLine) {
    BrowserAuthorization flow;
    // The verifier stays in the program until the code exchange; the browser sees just the
    // challenge derived from it. An intercepted code is therefore of no use without the verifier.
    flow.codeVerifier = pkce::generateCodeVerifier();
    const QString state = pkce::generateState();
    // Must come before the URL is built, since the redirect address contains the port that is
    // known only once the server listens.
    flow.server = std::make_unique<LoopbackRedirectServer>(state);
    flow.redirectUri = flow.server->redirectUri();
    const QUrl url =
        authorizationUrl(settings, scope, flow.redirectUri, pkce::generateCodeChallenge(flow.codeVerifier), state);

    bool launched = false;
    if (auto launcher = platform::plugins().find<platform::UrlLauncherPlugin>()) {
        try {
            launched = co_await launcher->launch(url);
        } catch (...) {
            launched = false;
        }
    }
    // A missing launcher, a false result and an exception all end here. The failure is logged and
    // the wait below still runs for up to waitMs.
    if (!launched) Logger::error(launchFailureLine);
    flow.redirect = co_await flow.server->waitForRedirect(waitMs);
    co_return flow;
}

// The redirect address must be the one used in the authorization URL, and the verifier the one
// behind its challenge, or Google rejects the code. Both therefore come from the same
// BrowserAuthorization.
HttpRequest codeExchangeRequest(const GoogleOAuthSettings &settings, const QString &code, const QString &redirectUri,
                                const QString &codeVerifier) {
    return formPost(settings.tokenUrl, {{"client_id", settings.clientId},
                                        {"client_secret", settings.clientSecret},
                                        {"code", code},
                                        {"redirect_uri", redirectUri},
                                        {"grant_type", "authorization_code"},
                                        {"code_verifier", codeVerifier}});
}

// Needs neither redirect address nor verifier, as no browser step precedes it.
HttpRequest tokenRefreshRequest(const GoogleOAuthSettings &settings, const QString &refreshToken) {
    return formPost(settings.tokenUrl, {{"client_id", settings.clientId},
                                        {"client_secret", settings.clientSecret},
                                        {"refresh_token", refreshToken},
                                        {"grant_type", "refresh_token"}});
}

} // namespace cv
