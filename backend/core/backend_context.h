#pragma once
// What every handler area shares: the options, the state, the token signers,
// the clock, and the authentication of REST requests.

#include <QHostAddress>
#include <QQueue>
#include <functional>

#include "core/backend_state.h"
#include "core/crypto.h"
#include "core/http_message.h"

namespace cv::backend {

struct BackendOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    qint64 accessTokenTtlSeconds = 15 * 60;
    qint64 refreshTokenTtlSeconds = 30ll * 24 * 3600;
    // When set, the Google stand-in accepts only this client (and secret).
    QString googleClientId;
    QString googleClientSecret;
    // The Google account that consents when no other is queued or hinted.
    QString defaultGoogleEmail = QStringLiteral("local.user@corvantis.test");
    QString statePath;             // empty: memory only
    std::function<qint64()> clock; // epoch milliseconds; empty: the system clock
    // STOMP heart-beat interval the broker offers and wants (milliseconds).
    int stompHeartbeatMs = 10'000;
    // New identity and profile photos wait for moderation ("pending_images")
    // instead of being accepted at upload.
    bool photoReview = false;
    // The key of the admin endpoint; empty: the endpoint is off.
    QString adminKey;
};

inline constexpr auto kApiPrefix = "/api/v1";
inline constexpr auto kDriveAppDataScope = "https://www.googleapis.com/auth/drive.appdata";

class BackendContext {
public:
    explicit BackendContext(BackendOptions options);

    BackendOptions options;
    BackendState state;
    JwtSigner accessTokens;             // the backend's own secret
    JwtSigner googleIdTokens;           // the Google stand-in's secret
    QQueue<QString> queuedGoogleEmails; // consents given by the next authorizations, in order
    std::function<void()> onChanged;    // persistence hook
    QHash<QString, int> liveSessions;   // account uuid -> open STOMP sessions
    QHash<QString, qint64> liveEndedMs; // account uuid -> when its last STOMP session ended

    qint64 nowMs() const;
    // "http://<address>:<port>" of this server: the Google stand-in's issuer
    // and the base of every address it hands out.
    QString baseUrl() const { return _baseUrl; }
    void setBaseUrl(const QString &url) { _baseUrl = url; }
    void changed() const {
        if (onChanged) onChanged();
    }

    // A new access token and rotated refresh token for the account:
    // {"access_token", "refresh_token"}; a new sign-in unless `sessionId`
    // names the one being renewed.
    Json issueSession(const QString &accountUuid, const QString &sessionId = {});

    // The account of an "Authorization: Bearer <access token>" value. Throws
    // 401 for a missing, bad or expired token, an ended sign-in (its device
    // was revoked) or a deleted account, and the ban answer for a suspended
    // one unless `allowBanned`. A sign-in not yet bound to a device is bound
    // to `deviceId`.
    Account &authenticate(const QByteArray &authorization, const QString &deviceId = {}, bool allowBanned = false);
    // The signed-in account of a REST request. Throws 401 for a missing, bad
    // or expired token or a deleted account, and the ban answer (403 with
    // "x-error-code: account_banned") for a suspended one. Records the device
    // named by "X-Device-Id" as seen.
    Account &requireAccount(const HttpRequest &request);
    // The caller's device id ("X-Device-Id"); 400 when absent.
    QString requireDeviceId(const HttpRequest &request) const;
    // The caller's identity; 404 when the account has none.
    IdentityRecord &requireIdentity(const Account &account);

private:
    QString _baseUrl;
};

// Renders times as the client reads them: ISO-8601 UTC with milliseconds and "Z".
std::string isoUtc(qint64 epochMs);

} // namespace cv::backend
