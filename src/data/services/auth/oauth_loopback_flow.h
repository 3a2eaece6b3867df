#pragma once
// The installed-application OAuth flow (authorization code with PKCE S256 and
// a loopback redirect): open the authorization page in the default browser,
// receive the redirect, and the token requests that follow.

#include <QString>
#include <QUrlQuery>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/http_message.h"
#include "data/services/auth/google_oauth_settings.h"
#include "data/services/auth/loopback_redirect_server.h"

namespace cv {

struct BrowserAuthorization {
    // Still open when a redirect arrived, so the browser can be answered.
    std::unique_ptr<LoopbackRedirectServer> server;
    QString redirectUri;
    QString codeVerifier;
    // The redirect's query; nullopt when none came in time.
    std::optional<QUrlQuery> redirect;
};

// The authorization URL with its parameters in a fixed order.
QUrl authorizationUrl(const GoogleOAuthSettings &settings, const QString &scope, const QString &redirectUri,
                      const QString &codeChallenge, const QString &state);

// Opens the authorization page and waits up to `waitMs` for the redirect.
// When no browser can be opened the error is logged with `launchFailureLine`
// and the wait goes on.
QCoro::Task<BrowserAuthorization> authorizeInBrowser(GoogleOAuthSettings settings, QString scope, qint64 waitMs,
                                                     QString launchFailureLine);

// The token requests of the flow (form-encoded POSTs to the token endpoint).
HttpRequest codeExchangeRequest(const GoogleOAuthSettings &settings, const QString &code, const QString &redirectUri,
                                const QString &codeVerifier);
HttpRequest tokenRefreshRequest(const GoogleOAuthSettings &settings, const QString &refreshToken);

} // namespace cv
