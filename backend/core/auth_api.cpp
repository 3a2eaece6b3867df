// Backend login with a Google ID token, and the rotating refresh.

#include "core/api.h"

namespace cv::backend {

namespace {

// Checks the token step by step, then finds or creates the account, and refuses a banned one
// before any session is issued.
HttpResponse googleLogin(BackendContext &context, const HttpRequest &request) {
    const Json body = parseJsonObject(request.body);
    const QString idToken = requireString(body, "id_token");
    auto claims = context.googleIdTokens.verify(idToken);
    if (!claims) return HttpResponse::error(401, QStringLiteral("Invalid Google ID token"));
    const Json &c = *claims;
    // The types are tested before the claims are read, because get() throws on a value of another
    // type.
    const bool shaped = c.contains("sub") && c["sub"].is_string() && c.contains("exp") &&
                        c["exp"].is_number_integer() && c.contains("aud") && c["aud"].is_string();
    // The issuer must be this server's own base address, so a token that names another issuer is
    // refused.
    if (!shaped || c.value("iss", "") != str(context.baseUrl()))
        return HttpResponse::error(401, QStringLiteral("Invalid Google ID token"));
    // "exp" is in seconds and the clock in milliseconds, hence the factor of 1000. A token whose
    // expiry equals the present moment already counts as expired.
    if (c["exp"].get<qint64>() * 1000 <= context.nowMs())
        return HttpResponse::error(401, QStringLiteral("Google ID token expired"));
    const QString audience = qstr(c["aud"].get<std::string>());
    if (!context.options.googleClientId.isEmpty() && audience != context.options.googleClientId)
        return HttpResponse::error(401, QStringLiteral("Google ID token is for another client"));

    const QString sub = qstr(c["sub"].get<std::string>());
    // Accounts are recognised by "sub", not by e-mail; the e-mail is stored only when the account
    // is created.
    QString uuid = context.state.accountByGoogleSub.value(sub);
    if (uuid.isEmpty()) {
        Account account;
        account.uuid = randomUuid();
        account.googleSub = sub;
        account.email = qstr(c.value("email", ""));
        account.createdMs = context.nowMs();
        account.preferences = Json::object();
        context.state.accounts.insert(account.uuid, account);
        // Both maps must be filled together, or the next login with this "sub" would create a
        // second account.
        context.state.accountByGoogleSub.insert(sub, account.uuid);
        uuid = account.uuid;
    }
    const Account *account = context.state.account(uuid);
    if (account->banned) throw HttpError{403, QStringLiteral("Account banned"), {{"x-error-code", "account_banned"}}};
    return HttpResponse::json(200, context.issueSession(uuid));
}

HttpResponse refresh(BackendContext &context, const HttpRequest &request) {
    const Json body = parseJsonObject(request.body);
    const QString token = requireString(body, "refresh_token");
    // Tokens are stored under their hash, so the one presented is hashed before the lookup.
    const QString hash = sha256Hex(token.toLatin1());
    auto it = context.state.refreshTokens.find(hash);
    if (it == context.state.refreshTokens.end())
        return HttpResponse::error(401, QStringLiteral("Invalid refresh token"));
    // The record is copied because erasing invalidates the iterator. The token is used up before
    // the checks below, so one that fails them cannot be tried again.
    const RefreshTokenRecord record = *it;
    // Each refresh token works once: it is replaced by the one answered now.
    context.state.refreshTokens.erase(it);
    context.changed();
    if (record.expiresMs <= context.nowMs()) return HttpResponse::error(401, QStringLiteral("Refresh token expired"));
    if (!context.state.account(record.accountUuid)) return HttpResponse::error(401, QStringLiteral("Unknown account"));
    if (!context.state.sessions.contains(record.sessionId))
        return HttpResponse::error(401, QStringLiteral("Session ended"));
    // The session id is handed on, whereas a login passes none, so a chain of refreshes stays tied
    // to the session checked above.
    return HttpResponse::json(200, context.issueSession(record.accountUuid, record.sessionId));
}

} // namespace

void registerAuthApi(Router &router, BackendContext &context) {
    router.add("POST", api("/auth/google"), [&context](HttpRequest &r) { return googleLogin(context, r); });
    router.add("POST", api("/auth/refresh"), [&context](HttpRequest &r) { return refresh(context, r); });
}

} // namespace cv::backend
