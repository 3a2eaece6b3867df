/*
 * Turns Google's tokens into an API client, taking them from the key store first and from a
 * browser consent otherwise. Loaded credentials pass through the GoogleApiClient constructor,
 * which decides whether they are usable; rejected ones are removed and the consent runs instead.
 * Fresh credentials take the same check and are written to the store before the client is handed
 * out. The sign-in stores Google's token answer under the same key, so a later client request can
 * do without the browser.
 */
#include "data/services/auth/desktop_google_auth.h"

#include "data/services/auth/auth_callback_page.h"
#include "data/services/auth/oauth_loopback_flow.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {
// Limits the code exchange alone, while getAuthClient limits consent and exchange together to 60
// s. A redirect arriving after 50 s thus leaves the caller 10 s of waiting, although the exchange
// may run on until second 80; getAuthClient neither stores nor returns such a late result.
constexpr qint64 kConsentExchangeTimeoutMs = 30'000;

// The browser consent and code exchange; stands alone (by-value state) so it
// may run on after the time limit gave up on it.
QCoro::Task<GoogleCredentials> runConsent(GoogleOAuthSettings settings, QStringList scopes,
                                          std::shared_ptr<HttpTransport> transport) {
    BrowserAuthorization flow =
        co_await authorizeInBrowser(settings, scopes.join(QLatin1Char(' ')), DesktopGoogleAuth::kConsentTimeoutMs,
                                    QStringLiteral("DesktopGoogleAuth: could not open browser for Drive consent"));
    // No redirect means waitForRedirect ran out of time and closed the server itself, so there is
    // no browser request left to answer. Using the same message as the outer limit lets
    // isConsentTimeout recognise both.
    if (!flow.redirect) throw TimeoutError(DesktopGoogleAuth::kConsentTimeoutMessage);
    const QString code = flow.redirect->queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (flow.redirect->hasQueryItem(QStringLiteral("error")) || code.isEmpty()) {
        flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::cancelled));
        throw std::runtime_error("Drive consent was not granted");
    }
    try {
        const HttpResponse response =
            co_await transport->send(codeExchangeRequest(settings, code, flow.redirectUri, flow.codeVerifier),
                                     {std::nullopt, kConsentExchangeTimeoutMs, std::nullopt});
        if (response.status != 200)
            throw std::runtime_error("Drive consent token exchange failed with status " +
                                     std::to_string(response.status));
        // Parsed before the success page goes out, so a malformed answer lands in the handler
        // below and the browser shows the failed page.
        auto credentials = GoogleCredentials::fromTokenResponse(parseJson(response.body), DateTime::nowUtc());
        flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::success));
        co_return credentials;
    } catch (...) {
        flow.server->respondAndClose(AuthCallbackPage::render(AuthCallbackOutcome::failed));
        throw;
    }
}

// Rethrows the exception to find its type, as an exception_ptr cannot be inspected directly. The
// text is compared too, so a TimeoutError with another message is logged as an ordinary failure
// with its own details.
bool isConsentTimeout(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError &e) {
        return std::string(e.what()) == DesktopGoogleAuth::kConsentTimeoutMessage;
    } catch (...) {
        return false;
    }
}
} // namespace

DesktopGoogleAuth::DesktopGoogleAuth(std::shared_ptr<crypto::KeyStore> store, GoogleOAuthSettings settings,
                                     std::shared_ptr<HttpTransport> transport)
    : _store(std::move(store)), _settings(std::move(settings)), _transport(std::move(transport)) {}

// Separates two failures: an entry that does not parse becomes nullopt, as if nothing were stored,
// while an error from the store's read lies outside the try and reaches the caller.
QCoro::Task<std::optional<GoogleCredentials>> DesktopGoogleAuth::_loadCredentials() {
    auto store = _store;
    const auto stored = co_await store->read(QString::fromLatin1(kCredentialsKey));
    if (!stored) co_return std::nullopt;
    try {
        co_return GoogleCredentials::fromJson(parseJson(stored->toUtf8()));
    } catch (...) {
        Logger::error(QStringLiteral("DesktopGoogleAuth: failed to parse stored credentials"), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<void> DesktopGoogleAuth::_saveCredentials(GoogleCredentials credentials) {
    auto store = _store;
    co_await store->write(QString::fromLatin1(kCredentialsKey), QString::fromUtf8(dumpJson(credentials.toJson())));
}

// The conversion stands inside the try along with the write, so an answer without access_token is
// logged just like a failed write.
QCoro::Task<void> DesktopGoogleAuth::saveFromGoogleTokenResponse(Json response) {
    try {
        co_await _saveCredentials(GoogleCredentials::fromTokenResponse(response, DateTime::nowUtc()));
    } catch (...) {
        Logger::error(QStringLiteral("DesktopGoogleAuth: failed to save credentials from token response"),
                      currentExceptionText());
    }
}

// The scopes matter only to a new consent. The members are copied before the first suspension, so
// nothing after the load reads them from this object.
QCoro::Task<std::shared_ptr<GoogleApiClient>> DesktopGoogleAuth::getAuthClient(QStringList scopes) {
    auto store = _store;
    auto settings = _settings;
    auto transport = _transport;
    std::optional<GoogleCredentials> stored;
    try {
        stored = co_await _loadCredentials();
    } catch (...) {
        Logger::error(QStringLiteral("DesktopGoogleAuth: could not read stored credentials"), currentExceptionText());
    }
    if (stored) {
        // Declared outside the try because C++ forbids co_await in a catch handler: the handler
        // just logs, and a client that is still null leads to the removal below. Stored
        // credentials without a refresh token take this way, since the constructor raises
        // std::invalid_argument for them.
        std::shared_ptr<GoogleApiClient> client;
        try {
            client = std::make_shared<GoogleApiClient>(*stored, settings, transport);
        } catch (...) {
            Logger::error(QStringLiteral("DesktopGoogleAuth: cached credentials unusable, clearing"),
                          currentExceptionText());
        }
        if (client) co_return client;
        try {
            co_await store->remove(QString::fromLatin1(kCredentialsKey));
        } catch (...) {
            Logger::error(QStringLiteral("DesktopGoogleAuth: could not clear stored credentials"),
                          currentExceptionText());
        }
    }
    try {
        const GoogleCredentials fresh =
            co_await withTimeout(runConsent(settings, scopes, transport), kConsentTimeoutMs, kConsentTimeoutMessage);
        // Built before the write, so credentials the constructor refuses do not reach the store. A
        // failing write raises as well and ends in the null result below.
        auto client = std::make_shared<GoogleApiClient>(fresh, settings, transport);
        co_await store->write(QString::fromLatin1(kCredentialsKey), QString::fromUtf8(dumpJson(fresh.toJson())));
        co_return client;
    } catch (...) {
        if (isConsentTimeout(std::current_exception())) {
            Logger::error(QStringLiteral("DesktopGoogleAuth: Drive consent timed out — backup unavailable"));
        } else {
            Logger::error(QStringLiteral("DesktopGoogleAuth: consent flow failed"), currentExceptionText());
        }
        co_return std::shared_ptr<GoogleApiClient>();
    }
}

} // namespace cv
