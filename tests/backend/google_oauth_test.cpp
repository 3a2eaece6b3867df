// The Google stand-in: consent redirect to the loopback, PKCE-checked code
// exchange, single-use codes, the refresh grant and client checks.

#include "backend_fixture.h"

#include "core/crypto.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Walks the authorization code flow with PKCE: authorize() sends the challenge and yields the
// redirect, query() picks the code out of it, and exchangeCode() trades code and verifier for
// tokens. Verifier and redirect address are shared by both halves, because the exchange succeeds
// only when they match what the code was issued for. The refusal tests change one value at a time
// and check how the error is reported.
class GoogleOAuthTest : public BackendFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so every test gets its own verifier.
    QString verifier = randomToken(32);
    QString redirect = QStringLiteral("http://localhost:50123");

    // Yields an empty string when the item is absent, so a test that must tell absent from empty
    // asks hasQueryItem() instead.
    QString query(const QUrl &location, const char *name) {
        return QUrlQuery(location).queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
};

TEST_F(GoogleOAuthTest, RedirectsToTheLoopbackWithCodeAndTheRequestsState) {
    // The slash and the plus sign test the encoding on the way back. QUrlQuery does not read a
    // plus as a space, so a state that returned as "st/ate 1" would fail here.
    const QUrl location = authorize(challengeFor(verifier), redirect, QStringLiteral("st/ate+1"));
    EXPECT_EQ(location.host(), QStringLiteral("localhost"));
    EXPECT_EQ(location.port(), 50123);
    EXPECT_EQ(query(location, "state"), QStringLiteral("st/ate+1"));
    EXPECT_FALSE(query(location, "code").isEmpty());

    const QUrl withoutState = authorize(challengeFor(verifier), redirect);
    // A request without a state gets no state item at all, not an empty one.
    EXPECT_FALSE(QUrlQuery(withoutState).hasQueryItem(QStringLiteral("state")));
}

TEST_F(GoogleOAuthTest, CodeExchangeChecksTheVerifierAndAnswersGoogleTokens) {
    const QString code = query(authorize(challengeFor(verifier), redirect, QStringLiteral("irrelevant")), "code");
    Reply reply = exchangeCode(code, verifier, redirect);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const Json tokens = reply.json();
    for (const char *key : {"access_token", "expires_in", "refresh_token", "id_token", "token_type", "scope"})
        EXPECT_TRUE(tokens.contains(key)) << key;
    EXPECT_EQ(tokens["token_type"], "Bearer");
    // An ID token is a JWT, three base64url parts joined by dots: header, payload, signature.
    // Index 1 is the payload with the claims; the signature is not checked here.
    auto payload = base64UrlDecode(QByteArray::fromStdString(tokens["id_token"].get<std::string>()).split('.').at(1));
    ASSERT_TRUE(payload);
    const Json claims = Json::parse(*payload);
    // The audience must be the client id that took part in the exchange.
    EXPECT_EQ(claims["aud"], "test-client");
    EXPECT_EQ(claims["email"], "local.user@corvantis.test");
    EXPECT_TRUE(claims["sub"].is_string());

    // A code works once.
    EXPECT_EQ(exchangeCode(code, verifier, redirect).status, 400);
}

// A failed exchange uses up the code just as a successful one does, so whoever holds a code gets
// one attempt at it.
TEST_F(GoogleOAuthTest, WrongVerifierRedirectOrClientIsRejectedAndSpendsTheCode) {
    struct Case {
        const char *name;
        QString verifier;
        QString redirect;
        QString clientId;
    } cases[] = {
        {"wrong verifier", randomToken(32), redirect, QStringLiteral("test-client")},
        {"short verifier", QStringLiteral("abc"), redirect, QStringLiteral("test-client")},
        {"other redirect", verifier, QStringLiteral("http://localhost:50124"), QStringLiteral("test-client")},
        {"other client", verifier, redirect, QStringLiteral("other-client")},
    };
    // Every case needs a fresh code, since the one before is already spent. The code is always
    // requested with the right verifier and redirect, so only the exchange differs.
    for (const Case &c : cases) {
        const QString code = query(authorize(challengeFor(verifier), redirect), "code");
        Reply reply = exchangeCode(code, c.verifier, c.redirect, c.clientId);
        EXPECT_EQ(reply.status, 400) << c.name;
        EXPECT_EQ(reply.json()["error"], "invalid_grant") << c.name;
        // The second attempt sends the correct values. It can fail only because the first attempt
        // consumed the code.
        EXPECT_EQ(exchangeCode(code, verifier, redirect).status, 400) << c.name << ": the code is spent";
    }
}

// Refusals come in two forms. When the client or the redirect address is unusable, the answer is a
// plain 400 without a Location. When both are fine, the error travels to the client in the
// redirect, together with its state.
TEST_F(GoogleOAuthTest, AuthorizationRequestsThatCannotSucceed) {
    struct Case {
        const char *name;
        QList<QPair<QString, QString>> items;
        int status;
        const char *error; // in the redirect; nullptr: no redirect at all
    };
    const QString challenge = challengeFor(verifier);
    const QList<QPair<QString, QString>> good = {{"client_id", "test-client"},
                                                 {"redirect_uri", redirect},
                                                 {"response_type", "code"},
                                                 {"scope", "openid email"},
                                                 {"code_challenge", challenge},
                                                 {"code_challenge_method", "S256"},
                                                 {"state", "s1"}};
    // Copies the good request and replaces the value of one key. A key that is not in the list
    // changes nothing, so a new case has to name one that is there.
    auto with = [&](const QString &key, const QString &value) {
        auto items = good;
        for (auto &item : items)
            if (item.first == key) item.second = value;
        return items;
    };
    const Case cases[] = {
        {"remote redirect", with("redirect_uri", "http://example.com:8080/cb"), 400, nullptr},
        {"https redirect", with("redirect_uri", "https://localhost:8080"), 400, nullptr},
        {"redirect without port", with("redirect_uri", "http://localhost/cb"), 400, nullptr},
        {"no client", with("client_id", ""), 400, nullptr},
        {"plain PKCE", with("code_challenge_method", "plain"), 302, "invalid_request"},
        {"no challenge", with("code_challenge", ""), 302, "invalid_request"},
        {"token flow", with("response_type", "token"), 302, "unsupported_response_type"},
    };
    for (const Case &c : cases) {
        // This local variable hides the fixture's query() inside the loop.
        QUrlQuery query;
        // Values are percent-encoded before they are added, because QUrlQuery takes them as
        // already encoded: "openid email" goes in as "openid%20email" and is not encoded a second
        // time.
        for (const auto &[key, value] : c.items)
            query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
        Reply reply = send("GET", QStringLiteral("/oauth/authorize?") + query.toString(QUrl::FullyEncoded));
        EXPECT_EQ(reply.status, c.status) << c.name;
        const QUrl location(QString::fromLatin1(reply.header("Location")));
        // For these cases the absence of the header is the point: the browser must not be sent on
        // to an address that was refused.
        if (!c.error) {
            EXPECT_TRUE(reply.header("Location").isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(QUrlQuery(location).queryItemValue(QStringLiteral("error")), QLatin1String(c.error)) << c.name;
        EXPECT_EQ(QUrlQuery(location).queryItemValue(QStringLiteral("state")), QStringLiteral("s1")) << c.name;
        EXPECT_FALSE(QUrlQuery(location).hasQueryItem(QStringLiteral("code"))) << c.name;
    }
}

// Uses the Google tokens that signIn() left in the session, so no separate code exchange is
// needed.
TEST_F(GoogleOAuthTest, RefreshGrantRenewsTheAccessToken) {
    Session session = signIn(QStringLiteral("ada@example.test"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("test-client"));
    form.addQueryItem(QStringLiteral("client_secret"), QStringLiteral("test-secret"));
    form.addQueryItem(QStringLiteral("refresh_token"), qstr(session.google["refresh_token"].get<std::string>()));
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    // The token endpoint is sent a form, not JSON, so the type is given explicitly.
    const QList<QPair<QByteArray, QByteArray>> formType = {{"Content-Type", "application/x-www-form-urlencoded"}};
    Reply reply = send("POST", QStringLiteral("/oauth/token"), form.toString(QUrl::FullyEncoded).toLatin1(), formType);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    EXPECT_NE(reply.json()["access_token"], session.google["access_token"]);
    // The answer carries no new refresh token; the client goes on using the one it has.
    EXPECT_FALSE(reply.json().contains("refresh_token"));

    // addQueryItem appends and never replaces. Without this removal the form would carry the valid
    // token and the unknown one together.
    form.removeAllQueryItems(QStringLiteral("refresh_token"));
    form.addQueryItem(QStringLiteral("refresh_token"), QStringLiteral("1//unknown"));
    reply = send("POST", QStringLiteral("/oauth/token"), form.toString(QUrl::FullyEncoded).toLatin1(), formType);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.json()["error"], "invalid_grant");
}

TEST_F(GoogleOAuthTest, ConfiguredClientIdAndSecretAreEnforced) {
    BackendOptions options;
    options.googleClientId = QStringLiteral("test-client");
    options.googleClientSecret = QStringLiteral("other-secret");
    // The restart has to come before authorize(), because the code must be issued by the server
    // that later checks it.
    restart(options);
    // The client id matches the configured one, so a code is still issued and only the secret can
    // fail. That is a 401 with invalid_client, unlike the 400 with invalid_grant for a bad code.
    const QString code = query(authorize(challengeFor(verifier), redirect), "code");
    Reply reply = exchangeCode(code, verifier, redirect); // sends "test-secret"
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.json()["error"], "invalid_client");
}

} // namespace
