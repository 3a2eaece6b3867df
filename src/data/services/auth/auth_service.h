#pragma once
// The backend session of the active account: the access token handed to
// everything that talks to the backend, its single-flight refresh, the
// backend login that turns a Google ID token into a session, Google sign-in
// and logout. The tokens live in the active account's secure scope; only the
// access token is also held in memory.

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_session.h"
#include "data/services/api/http_transport.h"
#include "data/services/auth/auth_response.h"
#include "data/services/auth/google_oauth_settings.h"
#include "data/services/crypto/key_store.h"
#include "util/async.h"
#include "util/lifetime_guard.h"

namespace cv {

// Collaborators that live in the account and encryption services. Any hook
// left empty is skipped.
struct AuthServiceHooks {
    // DeviceIdentity.ensure.
    std::function<QCoro::Task<QString>()> deviceId;
    // Account switching: tears the previous account's in-memory state down.
    std::function<QCoro::Task<void>()> teardownInMemory;
    // AccountManager.activate / deactivate / whether an account is active.
    std::function<QCoro::Task<void>(QString accountId)> activateAccount;
    std::function<QCoro::Task<void>()> deactivateAccount;
    std::function<bool()> hasActiveAccount;
    // EncryptionService.reset.
    std::function<QCoro::Task<void>()> resetEncryption;
};

class AuthService : public ApiSession {
public:
    static constexpr const char *kAccessTokenKey = "access_token";
    static constexpr const char *kRefreshTokenKey = "refresh_token";
    static constexpr qint64 kRefreshTimeoutMs = 30'000;
    static constexpr qint64 kBackendLoginTimeoutMs = 10'000;
    static constexpr qint64 kLogoutRequestTimeoutMs = 30'000;
    static constexpr qint64 kExpiringSoonMs = 60'000;

    AuthService(std::shared_ptr<crypto::KeyStore> store, AuthServiceHooks hooks,
                GoogleOAuthSettings google = GoogleOAuthSettings::fromBuild(),
                std::shared_ptr<HttpTransport> transport = std::make_shared<HttpTransport>());
    ~AuthService() override;

    // The active account's cached token while it has not expired; otherwise
    // the stored one (cached as read, even when absent or expired). Never
    // refreshes.
    QCoro::Task<std::optional<QString>> accessToken() override;
    // The cached token while it has not expired; never reads storage.
    std::optional<QString> accessTokenSync() const;
    // Milliseconds until the token expires (negative when past); nullopt when unreadable.
    static std::optional<qint64> timeUntilExpiryMs(const QString &token);
    // A token with more than 60 s left, refreshed first where needed.
    QCoro::Task<std::optional<QString>> ensureValidToken();
    // True when a new token pair was obtained and stored.
    QCoro::Task<bool> refreshSession();
    // The same refresh, telling a rejected refresh token (400, 401, 403) apart
    // from a failure that may pass (network, time limit, 408, 429, 5xx,
    // storage). One refresh runs per account for all its callers.
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override;
    QString accountScope() const override { return _store->scopeToken(); }
    void clearCachedToken() { _cachedAccessToken.reset(); }
    QCoro::Task<void> logout() override;

    // Google sign-in through the system browser, ending in the backend login.
    // nullopt when cancelled, timed out or failed; TransportError and
    // TimeoutError of the backend login reach the caller.
    QCoro::Task<std::optional<AuthResponse>> signInWithGoogle();

    const GoogleOAuthSettings &googleSettings() const { return _google; }

private:
    friend class AuthServiceTestPeer;

    QCoro::Task<RefreshOutcome> _runRefresh(std::shared_ptr<crypto::KeyStore> store);
    QCoro::Task<void> _tellBackendDeviceLeaves(std::shared_ptr<crypto::KeyStore> store);
    QCoro::Task<void> _storeSession(AuthResponse session);
    // Caches the token read or obtained for `scope` while that account is
    // still the active one.
    void _cacheToken(const QString &scope, std::optional<QString> token);
    // The backend login with a Google ID token; nullopt when refused.
    QCoro::Task<std::optional<AuthResponse>> _exchangeIdTokenWithBackend(std::optional<QString> idToken);
    QCoro::Task<std::optional<AuthResponse>> _signInWithGoogleDesktop();

    static bool _isExpired(const QString &token);

    std::shared_ptr<crypto::KeyStore> _store;
    AuthServiceHooks _hooks;
    GoogleOAuthSettings _google;
    std::shared_ptr<HttpTransport> _transport;
    struct CachedToken {
        QString scope;
        std::optional<QString> token;
    };
    std::optional<CachedToken> _cachedAccessToken;
    // By account scope; a node map, so a running flight never moves.
    std::map<QString, SingleFlight<RefreshOutcome>> _refreshes;
    LifetimeGuard _lifetime;
};

} // namespace cv
