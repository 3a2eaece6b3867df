// Stand-in for Google's installed-application OAuth: an authorization page
// that consents at once and redirects to the loopback redirect URI, and a
// token endpoint for the authorization-code grant (PKCE S256 required) and
// the refresh-token grant.

#include "core/api.h"

#include <QHash>
#include <QRegularExpression>
#include <memory>

namespace cv::backend {

namespace {

// The two lifetimes use different units: this one is added to nowMs() directly, 300000 ms, while
// the next is in seconds, as expires_in reports it, and is multiplied by 1000 before storing.
constexpr qint64 kCodeLifetimeMs = 5 * 60 * 1000;
constexpr qint64 kAccessTokenSeconds = 3599;

// What authorize() fixed when it issued a code and token() holds the exchange against. A
// default-constructed value has an empty sub, which is how token() recognizes an unknown code.
struct AuthorizationCode {
    QString clientId;
    QString redirectUri;
    QString codeChallenge;
    QString scope;
    QString sub;
    qint64 expiresMs = 0;
};

// Pending codes live only in this object, shared by the two routes; access and refresh tokens go
// into context.state instead.
struct GoogleStandIn {
    QHash<QString, AuthorizationCode> codes; // by SHA-256 hex of the code
};

bool isLoopbackRedirect(const QUrl &url) {
    // port() is -1 when the URL names none, so an explicit port is required and 0 is refused as
    // well.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port() < 1) return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

// Google names accounts by a long decimal "sub"; the stand-in derives it from the email.
QString subForEmail(const QString &email) {
    // Trimming and lower-casing come first so that different spellings of one address give the
    // same sub.
    const QByteArray digest = sha256(email.trimmed().toLower().toUtf8());
    quint64 number = 0;
    // Reads the first eight digest bytes as one big-endian number.
    for (int i = 0; i < 8; ++i)
        number = (number << 8) | quint8(digest[i]);
    // The remainder has at most 19 digits and is zero-padded to 20 behind a leading 1, so each sub
    // has 21 digits: 42 would give 1, eighteen zeros and 42.
    return QStringLiteral("1%1").arg(number % 10000000000000000000ull, 20, 10, QLatin1Char('0'));
}

HttpResponse oauthError(int status, const char *error, const QString &description) {
    return HttpResponse::json(status, {{"error", error}, {"error_description", str(description)}});
}

// Adds to whatever query the redirect URI already has. Null values are skipped, which lets callers
// pass an absent state without a check of their own.
QUrl redirectWith(QUrl target, const QList<QPair<QString, QString>> &items) {
    QUrlQuery query(target);
    // Values are percent-encoded beforehand because addQueryItem() expects encoded text; the code
    // "4/ab" goes in as "4%2Fab", and a '+' can't be mistaken for a space.
    for (const auto &[key, value] : items)
        if (!value.isNull()) query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    target.setQuery(query);
    return target;
}

HttpResponse authorize(BackendContext &context, GoogleStandIn &google, const HttpRequest &request) {
    const QString clientId = request.queryValue(QStringLiteral("client_id"));
    const QUrl redirect(request.queryValue(QStringLiteral("redirect_uri")), QUrl::StrictMode);
    // Without a usable redirect the browser gets an error page, never a redirect.
    if (!isLoopbackRedirect(redirect))
        return HttpResponse::bytes(400, "redirect_uri must be an http loopback address with a port",
                                   "text/plain; charset=utf-8");
    // With no client id configured, every non-empty one is accepted. This check also answers
    // directly; errors after it go back to the client through fail().
    if (clientId.isEmpty() || (!context.options.googleClientId.isEmpty() && clientId != context.options.googleClientId))
        return HttpResponse::bytes(400, "Unknown OAuth client", "text/plain; charset=utf-8");
    // A missing state stays a null string, so redirectWith() leaves it out of the answer.
    const QString state =
        request.hasQueryItem(QStringLiteral("state")) ? request.queryValue(QStringLiteral("state")) : QString();
    auto fail = [&](const char *error) {
        return HttpResponse::redirect(redirectWith(
            redirect, {{QStringLiteral("error"), QLatin1String(error)}, {QStringLiteral("state"), state}}));
    };
    if (request.queryValue(QStringLiteral("response_type")) != QLatin1String("code"))
        return fail("unsupported_response_type");
    const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
    // An S256 challenge is a 32-byte digest in unpadded base64url: 256 bits at 6 bits per
    // character need 43 characters.
    static const QRegularExpression challengeShape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    if (request.queryValue(QStringLiteral("code_challenge_method")) != QLatin1String("S256") ||
        !challengeShape.match(challenge).hasMatch())
        return fail("invalid_request");
    // simplified() reduces runs of whitespace to single spaces, which the split in issueAccess()
    // relies on.
    const QString scope = request.queryValue(QStringLiteral("scope")).simplified();
    if (scope.isEmpty()) return fail("invalid_scope");

    // The account is chosen in a fixed order: login_hint, then the next queued address, then the
    // default. A queued address is used up only when no hint was given.
    QString email = request.queryValue(QStringLiteral("login_hint")).trimmed();
    if (email.isEmpty() && !context.queuedGoogleEmails.isEmpty()) email = context.queuedGoogleEmails.dequeue();
    if (email.isEmpty()) email = context.options.defaultGoogleEmail;
    const QString sub = subForEmail(email);
    // idTokenFor() later has only the sub to go by and finds the email through this entry.
    context.state.googleEmailBySub.insert(sub, email.toLower());

    const QString code = QStringLiteral("4/") + randomToken(24);
    // Only the hash of the code is kept. The redirect URI is stored fully encoded, the form in
    // which token() compares it.
    google.codes.insert(sha256Hex(code.toLatin1()), {clientId, redirect.toString(QUrl::FullyEncoded), challenge, scope,
                                                     sub, context.nowMs() + kCodeLifetimeMs});
    return HttpResponse::redirect(redirectWith(
        redirect,
        {{QStringLiteral("state"), state}, {QStringLiteral("code"), code}, {QStringLiteral("scope"), scope}}));
}

QString idTokenFor(BackendContext &context, const QString &sub, const QString &clientId) {
    // Token claims count in seconds, while the context clock gives milliseconds.
    const qint64 now = context.nowMs() / 1000;
    const QString email = context.state.googleEmailBySub.value(sub);
    return context.googleIdTokens.sign({{"iss", str(context.baseUrl())},
                                        {"azp", str(clientId)},
                                        {"aud", str(clientId)},
                                        {"sub", str(sub)},
                                        {"email", str(email)},
                                        {"email_verified", true},
                                        {"iat", now},
                                        {"exp", now + 3600}});
}

// Shared by both grants. The token itself appears only in the answer; the state keeps its hash
// with the sub, client, scope and an expiry 3599000 ms ahead.
Json issueAccess(BackendContext &context, const QString &sub, const QString &clientId, const QString &scope) {
    const QString accessToken = QStringLiteral("ya29.") + randomToken(32);
    context.state.googleAccessTokens.insert(sha256Hex(accessToken.toLatin1()),
                                            {sub, clientId, scope, context.nowMs() + kAccessTokenSeconds * 1000});
    Json answer = {{"access_token", str(accessToken)},
                   {"expires_in", kAccessTokenSeconds},
                   {"scope", str(scope)},
                   {"token_type", "Bearer"}};
    // The scope is compared word by word: "openid email" brings an ID token, "openidx" doesn't.
    if (scope.split(u' ').contains(QLatin1String("openid")))
        answer["id_token"] = str(idTokenFor(context, sub, clientId));
    context.changed();
    return answer;
}

HttpResponse token(BackendContext &context, GoogleStandIn &google, const HttpRequest &request) {
    if (request.contentType() != "application/x-www-form-urlencoded")
        return oauthError(400, "invalid_request", QStringLiteral("Expected a form body"));
    const QUrlQuery fields = parseFormQuery(request.body);
    auto field = [&](const char *name) { return fields.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };

    const QString clientId = field("client_id");
    // The client is checked before the grant, so a request failing here does not use up its code.
    if (clientId.isEmpty() || (!context.options.googleClientId.isEmpty() && clientId != context.options.googleClientId))
        return oauthError(401, "invalid_client", QStringLiteral("The OAuth client was not found."));
    if (!context.options.googleClientSecret.isEmpty() && field("client_secret") != context.options.googleClientSecret)
        return oauthError(401, "invalid_client", QStringLiteral("Unauthorized"));

    const QString grant = field("grant_type");
    if (grant == QLatin1String("authorization_code")) {
        // A code is good for one attempt, whatever its outcome.
        const AuthorizationCode code = google.codes.take(sha256Hex(field("code").toLatin1()));
        // The expiry moment itself counts as too late: a code works 299999 ms after its issue but
        // not at 300000 ms.
        if (code.sub.isEmpty() || code.expiresMs <= context.nowMs())
            return oauthError(400, "invalid_grant", QStringLiteral("Malformed auth code."));
        // The URI is parsed and encoded as in authorize(), so both sides are compared in the same
        // form.
        if (code.clientId != clientId || code.redirectUri != QUrl(field("redirect_uri")).toString(QUrl::FullyEncoded))
            return oauthError(400, "invalid_grant", QStringLiteral("Bad Request"));
        const QString verifier = field("code_verifier");
        static const QRegularExpression verifierShape(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
        // Only the party that began the flow knows the verifier whose SHA-256 gives the stored
        // challenge, so an intercepted code alone isn't enough.
        if (!verifierShape.match(verifier).hasMatch() ||
            QString::fromLatin1(base64UrlEncode(sha256(verifier.toLatin1()))) != code.codeChallenge)
            return oauthError(400, "invalid_grant", QStringLiteral("Invalid code verifier."));
        Json answer = issueAccess(context, code.sub, clientId, code.scope);
        const QString refreshToken = QStringLiteral("1//") + randomToken(32);
        // The expiry is 0 because the refresh branch below doesn't read one.
        context.state.googleRefreshTokens.insert(sha256Hex(refreshToken.toLatin1()),
                                                 {code.sub, clientId, code.scope, 0});
        answer["refresh_token"] = str(refreshToken);
        return HttpResponse::json(200, answer);
    }
    if (grant == QLatin1String("refresh_token")) {
        auto it = context.state.googleRefreshTokens.find(sha256Hex(field("refresh_token").toLatin1()));
        if (it == context.state.googleRefreshTokens.end() || it->clientId != clientId)
            return oauthError(400, "invalid_grant", QStringLiteral("Token has been expired or revoked."));
        // The record stays in the map, so the same refresh token can be used again, and the answer
        // carries no new one.
        const GoogleTokenRecord record = *it;
        return HttpResponse::json(200, issueAccess(context, record.sub, clientId, record.scope));
    }
    return oauthError(400, "unsupported_grant_type", QStringLiteral("Invalid grant_type: ") + grant);
}

} // namespace

void registerGoogleStandIn(Router &router, BackendContext &context) {
    // Both handlers share ownership, so codes stored by authorize() are visible to token() and
    // live as long as either handler does.
    auto google = std::make_shared<GoogleStandIn>();
    router.add("GET", QStringLiteral("/oauth/authorize"),
               [&context, google](HttpRequest &r) { return authorize(context, *google, r); });
    router.add("POST", QStringLiteral("/oauth/token"),
               [&context, google](HttpRequest &r) { return token(context, *google, r); });
}

} // namespace cv::backend
