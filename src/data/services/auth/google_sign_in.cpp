// AuthService's Google sign-in: browser authorization with PKCE, the code
// exchange with Google, and the backend login with Google's ID token.
#include "data/services/auth/auth_callback_page.h"
#include "data/services/auth/auth_service.h"
#include "data/services/auth/desktop_google_auth.h"
#include "data/services/auth/oauth_loopback_flow.h"
#include "data/services/core/logger.h"

namespace cv {

namespace {
// Covers the browser part alone; the exchange that follows has its own limit.
constexpr qint64 kRedirectWaitMs = 90'000;
constexpr qint64 kGoogleExchangeTimeoutMs = 30'000;
// Includes the Drive scope, so that the tokens saved after the login can serve DesktopGoogleAuth
// without a second consent.
const char *const kSignInScope = "openid email profile https://www.googleapis.com/auth/drive.appdata";
} // namespace

QCoro::Task<std::optional<AuthResponse>> AuthService::signInWithGoogle() { return _signInWithGoogleDesktop(); }

// Gives nullopt when the user declines, the wait runs out or a step fails, and raises only for an
// unreachable service. Once a redirect has arrived, the browser gets its page on success, refusal
// and failure alike, so the tab is not left waiting.
QCoro::Task<std::optional<AuthResponse>> AuthService::_signInWithGoogleDesktop() {
    // Taken before the first suspension, as are the copies below, so the steps up to the backend
    // login do not depend on the service still existing.
    const LifetimeToken lifetime = _lifetime.token();
    auto settings = _google;
    auto transport = _transport;
    auto store = _store;
    try {
        BrowserAuthorization flow =
            co_await authorizeInBrowser(settings, QString::fromLatin1(kSignInScope), kRedirectWaitMs,
                                        QStringLiteral("Desktop Google Sign-In: could not open the browser"));
        if (!flow.redirect) co_return std::nullopt;
        const QUrlQuery &redirect = *flow.redirect;
        const bool hasError = redirect.hasQueryItem(QStringLiteral("error"));
        if (hasError) {
            Logger::error(QStringLiteral("Desktop Google Sign-In cancelled or denied: ") +
                          redirect.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
        }
        if (hasError || !redirect.hasQueryItem(QStringLiteral("code"))) {
            flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::cancelled));
            co_return std::nullopt;
        }
        const QString code = redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        try {
            const HttpResponse exchanged =
                co_await transport->send(codeExchangeRequest(settings, code, flow.redirectUri, flow.codeVerifier),
                                         {std::nullopt, kGoogleExchangeTimeoutMs, std::nullopt});
            if (exchanged.status != 200) {
                Logger::error(QStringLiteral("Token exchange failed."), exchanged.bodyText());
                flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::failed));
                co_return std::nullopt;
            }
            const Json googleTokens = parseJson(exchanged.body);
            if (!googleTokens.is_object()) throw JsonTypeError("Google token answer is not an object");
            // The backend login runs on this object, so its existence is checked after the long
            // waits. The throw passes through the inner handler, which shows the failed page.
            if (!lifetime.alive()) throw std::runtime_error("Sign-in abandoned");
            const auto session = co_await _exchangeIdTokenWithBackend(json::optionalString(googleTokens, "id_token"));
            // The account is active by now, so the credentials land in its scope.
            if (session)
                co_await DesktopGoogleAuth(store, settings, transport).saveFromGoogleTokenResponse(googleTokens);
            // The page waits for the backend's verdict, not just Google's. A failed save of the
            // Drive credentials does not change it, because saveFromGoogleTokenResponse logs its
            // errors instead of raising them.
            flow.server->respondAndClose(
                AuthCallbackPage::render(session ? AuthCallbackOutcome::success : AuthCallbackOutcome::failed));
            co_return session;
        } catch (...) {
            // Answers the browser while the flow still holds the server, then leaves the choice
            // between raising and nullopt to the outer handler.
            flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::failed));
            throw;
        }
    } catch (...) {
        // Passed on so that the caller can tell a connection problem from a sign-in that did not
        // succeed.
        if (isUnreachableError(std::current_exception())) throw;
        Logger::error(QStringLiteral("Desktop Google Sign-In failed."), currentExceptionText());
        co_return std::nullopt;
    }
}

} // namespace cv
