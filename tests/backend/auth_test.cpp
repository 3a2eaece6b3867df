// Backend sessions: login with the Google stand-in's ID token, access-token
// checks, refresh rotation, expiry, the ban answer and account deletion.

#include "backend_fixture.h"

#include "core/crypto.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Decodes the middle one of the token's three dot-separated segments without checking the
// signature. A segment that is not base64url gives a null Json; decoded text that is not JSON
// makes parse throw.
Json claimsOf(const QString &token) {
    auto payload = base64UrlDecode(token.section(u'.', 1, 1).toLatin1());
    return payload ? Json::parse(*payload) : Json();
}

class AuthTest : public BackendFixture {};

TEST_F(AuthTest, LoginGivesAJwtNamingTheAccountAndTheSameGoogleAccountKeepsIt) {
    Session first = signIn(QStringLiteral("ada@example.test"));
    const Json claims = claimsOf(first.accessToken);
    EXPECT_EQ(first.accessToken.count(u'.'), 2);
    EXPECT_EQ(claims["sub"], str(first.accountUuid));
    // The claim is in seconds and the clock in milliseconds: 1'780'000'000'000 / 1000 + 900 =
    // 1'780'000'900. Exact equality holds because the clock moves only when a test moves it.
    EXPECT_EQ(claims["exp"].get<qint64>(), nowMs / 1000 + 900);
    EXPECT_FALSE(first.refreshToken.isEmpty());
    EXPECT_EQ(first.refreshToken.count(u'.'), 0) << "refresh tokens are opaque";

    Session again = signIn(QStringLiteral("ada@example.test"));
    EXPECT_EQ(again.accountUuid, first.accountUuid);
    Session other = signIn(QStringLiteral("bob@example.test"));
    EXPECT_NE(other.accountUuid, first.accountUuid);

    // A signed-in account without an identity is told so, not refused.
    EXPECT_EQ(get(QStringLiteral("/api/v1/identity"), &first).status, 404);
}

TEST_F(AuthTest, RejectsBadAccessTokensWith401) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    QString tampered = session.accessToken;
    // Changes the last character but one, because the final character of unpadded base64url can
    // carry unused bits, and changing only those may decode to the same bytes. Choosing between A
    // and B guarantees a real change.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == u'A' ? u'B' : u'A';
    const QString googleIdToken = qstr(session.google["id_token"].get<std::string>());
    // The last two cases are genuine tokens from this same server, issued for another purpose;
    // they must not pass as access tokens.
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
    } cases[] = {
        {"no header", {}},
        {"not bearer", {{"Authorization", "Basic abc"}}},
        {"garbage", {{"Authorization", "Bearer not-a-token"}}},
        {"tampered signature", {{"Authorization", "Bearer " + tampered.toLatin1()}}},
        {"refresh token as bearer", {{"Authorization", "Bearer " + session.refreshToken.toLatin1()}}},
        {"Google ID token as bearer", {{"Authorization", "Bearer " + googleIdToken.toLatin1()}}},
    };
    for (const Case &c : cases) {
        // Uses send with explicit headers, because get would either add a valid bearer token or
        // none at all.
        Reply reply = send("GET", QStringLiteral("/api/v1/profile"), {}, c.headers);
        EXPECT_EQ(reply.status, 401) << c.name;
        EXPECT_TRUE(reply.json().contains("message")) << c.name;
    }
}

TEST_F(AuthTest, ExpiredAccessTokenIs401AndRefreshRotatesTheTokens) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    // The token lives 900 seconds. It still works at 899, and the next step lands exactly on 900,
    // where it is already refused, so the expiry second itself no longer counts as valid.
    nowMs += 899'000;
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &session).status, 200);
    nowMs += 1'000;
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &session).status, 401);

    // Sent without a session: the refresh token alone is enough, even though the access token has
    // expired.
    Reply refreshed =
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(session.refreshToken)}});
    ASSERT_EQ(refreshed.status, 200);
    const Json tokens = refreshed.json();
    ASSERT_EQ(tokens.size(), 2u);
    Session renewed = session;
    renewed.accessToken = qstr(tokens["access_token"].get<std::string>());
    renewed.refreshToken = qstr(tokens["refresh_token"].get<std::string>());
    EXPECT_NE(renewed.refreshToken, session.refreshToken);
    EXPECT_EQ(claimsOf(renewed.accessToken)["sub"], str(session.accountUuid));
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &renewed).status, 200);

    // The used refresh token is spent; the new one works once.
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(session.refreshToken)}}).status,
        401);
    // Runs after the spent token was tried again, so it also shows that such a retry does not
    // revoke the newer token.
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(renewed.refreshToken)}}).status,
        200);
}

TEST_F(AuthTest, RefreshRejectsUnknownExpiredAndMalformedRequests) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", "unknown"}}).status, 401);
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), Json::object()).status, 400);
    // Uses send because sendJson can only produce well-formed JSON. Malformed requests get 400,
    // while a well-formed but unusable token gets 401.
    EXPECT_EQ(
        send("POST", QStringLiteral("/api/v1/auth/refresh"), "not json", {{"Content-Type", "application/json"}}).status,
        400);
    // 31 days are 2'678'400'000 ms, more than a 32-bit int can hold, hence the ll suffix on the
    // first factor.
    nowMs += 31ll * 24 * 3600 * 1000;
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(session.refreshToken)}}).status,
        401);
}

TEST_F(AuthTest, GoogleLoginRejectsForeignTamperedAndExpiredIdTokens) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    const std::string idToken = session.google["id_token"].get<std::string>();
    // The forged token names this server as issuer and expires 60 seconds ahead, but it is signed
    // with a different key, so its signature cannot verify.
    JwtSigner stranger(QByteArray(32, 'x'));
    const std::string forged = str(stranger.sign({{"iss", str(server->baseUrl())},
                                                  {"aud", "test-client"},
                                                  {"sub", "1"},
                                                  {"email", "x@y"},
                                                  {"exp", nowMs / 1000 + 60}}));
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", forged}}).status, 401);
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", "a.b.c"}}).status, 401);
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", nullptr}}).status, 400);
    // signIn has already used this ID token once, so it may be presented again while it is valid.
    // This success also means that the 401 below comes from the moved clock alone.
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", idToken}}).status, 200);
    nowMs += 3601'000;
    EXPECT_EQ(sendJson("POST", QStringLiteral("/api/v1/auth/google"), {{"id_token", idToken}}).status, 401);
}

TEST_F(AuthTest, BannedAccountGetsTheBanAnswerOnEveryRestCall) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    // The ban comes after the sign-in and the clock stands still, so the access token is
    // unexpired; the account's state has to be checked on each request.
    ASSERT_TRUE(server->banAccount(session.accountUuid));
    for (const char *path : {"/api/v1/identity", "/api/v1/profile", "/api/v1/roulette/match"}) {
        Reply reply = get(QString::fromLatin1(path), &session);
        EXPECT_EQ(reply.status, 403) << path;
        EXPECT_EQ(reply.header("x-error-code"), "account_banned") << path;
    }
}

TEST_F(AuthTest, DeletedAccountLosesItsTokens) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    EXPECT_EQ(del(QStringLiteral("/api/v1/users/me"), &session).status, 204);
    // No time has passed, so the token has not expired; it is refused because its account is gone.
    EXPECT_EQ(get(QStringLiteral("/api/v1/profile"), &session).status, 401);
    EXPECT_EQ(
        sendJson("POST", QStringLiteral("/api/v1/auth/refresh"), {{"refresh_token", str(session.refreshToken)}}).status,
        401);
}

} // namespace
