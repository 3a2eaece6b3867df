/*
 * Issues and checks the tokens behind a sign-in and finds the caller's records for a request.
 * issueSession records a session and a hashed refresh token, and signs an access token that names
 * the session. authenticate later follows that token back to the stored account and session, and
 * requireAccount builds on it to note the device. Failures are thrown as HttpError with a status,
 * so a caller that gets a reference back can use the record directly.
 */
#include "core/backend_context.h"

#include <QDateTime>

namespace cv::backend {

// Both signing keys are fresh random bytes per object, so access tokens issued before a restart no
// longer verify, while refresh tokens live in the state.
BackendContext::BackendContext(BackendOptions opts)
    : options(std::move(opts)), accessTokens(randomBytes(32)), googleIdTokens(randomBytes(32)) {}

qint64 BackendContext::nowMs() const { return options.clock ? options.clock() : QDateTime::currentMSecsSinceEpoch(); }

Json BackendContext::issueSession(const QString &accountUuid, const QString &sessionId) {
    const qint64 now = nowMs();
    QString session = sessionId;
    // An empty id means a new sign-in, which starts with no device; a given id must already be in
    // state.sessions, or authenticate refuses the new token.
    if (session.isEmpty()) {
        session = randomUuid();
        state.sessions.insert(session, {accountUuid, QString()});
    }
    Json claims = {{"sub", str(accountUuid)},
                   {"iat", now / 1000},
                   {"exp", now / 1000 + options.accessTokenTtlSeconds},
                   {"typ", "access"},
                   {"jti", str(randomToken(12))}};
    claims["sid"] = str(session);
    const QString refresh = randomToken(32);
    // The state keeps the hash; the token itself leaves in the answer.
    state.refreshTokens.insert(sha256Hex(refresh.toLatin1()),
                               {accountUuid, now + options.refreshTokenTtlSeconds * 1000, session});
    changed();
    return {{"access_token", str(accessTokens.sign(claims))}, {"refresh_token", str(refresh)}};
}

Account &BackendContext::authenticate(const QByteArray &authorization, const QString &deviceId, bool allowBanned) {
    if (!authorization.startsWith("Bearer ")) throw HttpError{401, QStringLiteral("Missing bearer token")};
    auto claims = accessTokens.verify(QString::fromLatin1(authorization.mid(7).trimmed()));
    if (!claims || claims->value("typ", "") != "access" || !(*claims)["exp"].is_number_integer() ||
        !(*claims)["sub"].is_string())
        throw HttpError{401, QStringLiteral("Invalid token")};
    // iat and exp are whole seconds: issued at 10,999 ms with a 900 s lifetime, exp is 910, so the
    // token ends at 910,000 ms, and that instant already counts as expired.
    if ((*claims)["exp"].get<qint64>() * 1000 <= nowMs()) throw HttpError{401, QStringLiteral("Token expired")};
    Account *account = state.account(qstr((*claims)["sub"].get<std::string>()));
    if (!account) throw HttpError{401, QStringLiteral("Unknown account")};
    // Signature and expiry are not enough: removing the session record ends its access tokens at
    // once.
    const auto session = state.sessions.find(qstr(claims->value("sid", "")));
    if (session == state.sessions.end() || session->accountUuid != account->uuid)
        throw HttpError{401, QStringLiteral("Session ended")};
    // The first device id seen sticks; later ids do not rebind the session, and endDeviceSessions
    // matches on it.
    if (session->deviceId.isEmpty() && !deviceId.isEmpty()) {
        session->deviceId = deviceId;
        changed();
    }
    if (account->banned && !allowBanned)
        throw HttpError{403, QStringLiteral("Account banned"), {{"x-error-code", "account_banned"}}};
    return *account;
}

Account &BackendContext::requireAccount(const HttpRequest &request) {
    const QString deviceId = QString::fromUtf8(request.header("x-device-id")).trimmed();
    Account *account = &authenticate(request.header("authorization"), deviceId);
    const qint64 now = nowMs();
    account->lastSeenMs = now;
    if (!deviceId.isEmpty()) {
        const QString key = BackendState::deviceKey(account->uuid, deviceId);
        auto it = state.devices.find(key);
        if (it == state.devices.end()) {
            Device device;
            device.deviceId = deviceId;
            device.accountUuid = account->uuid;
            device.createdMs = now;
            device.sequence = ++state.deviceSequence;
            it = state.devices.insert(key, device);
        }
        it->lastSeenMs = now;
    }
    return *account;
}

QString BackendContext::requireDeviceId(const HttpRequest &request) const {
    const QString deviceId = QString::fromUtf8(request.header("x-device-id")).trimmed();
    if (deviceId.isEmpty()) throw HttpError{400, QStringLiteral("Header X-Device-Id is required")};
    return deviceId;
}

IdentityRecord &BackendContext::requireIdentity(const Account &account) {
    IdentityRecord *identity = state.identityOfAccount(account.uuid);
    if (!identity) throw HttpError{404, QStringLiteral("No identity")};
    return *identity;
}

// For example, 0 gives 1970-01-01T00:00:00.000Z.
std::string isoUtc(qint64 epochMs) {
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

} // namespace cv::backend
