/*
 * Checks the parts of the sign-in that work on plain values, with no server or storage: token
 * claims, the token pair as JSON, the PKCE pair, the authorization URL and the page shown in the
 * browser at the end. Fixed inputs are compared with exact outputs where the format matters to
 * another party. Where the input is hostile to number conversion or the page could reach outside,
 * the tests pin what must be refused or absent.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "auth_test_support.h"
#include "data/services/auth/auth_callback_page.h"
#include "data/services/auth/auth_response.h"
#include "data/services/auth/jwt.h"
#include "data/services/auth/oauth_loopback_flow.h"
#include "data/services/auth/pkce.h"

namespace cv {
namespace {

// An empty exp or sub means that the reader must return no value for that claim, not a default
// one.
struct JwtCase {
    const char *name;
    QString token;
    std::optional<qint64> exp;
    std::optional<QString> sub;
};

class JwtClaims : public ::testing::TestWithParam<JwtCase> {};

// The readers get only the token, and several cases carry the plain letter "s" as signature, so a
// claim that is returned says nothing about who issued the token.
TEST_P(JwtClaims, ReadsWithoutVerifying) {
    const auto &c = GetParam();
    EXPECT_EQ(jwt::expirySeconds(c.token), c.exp);
    EXPECT_EQ(jwt::subject(c.token), c.sub);
}

// A token needs exactly three parts, and the claims are read independently: a numeric sub is
// dropped while its exp of 9 is still returned. Padding after the payload is tolerated, and a
// fractional exp is cut, 7.9 to 7. The accepted range for exp ends somewhere between 253402300799,
// which is returned, and 9223372036854775, which is not; out-of-range values give no value instead
// of a clamped one.
INSTANTIATE_TEST_SUITE_P(
    Tokens, JwtClaims,
    ::testing::Values(
        JwtCase{"Complete", test::tokenFor("u-1", 1800000000), 1800000000, QString("u-1")},
        JwtCase{"PaddedPayload", "h." + toBase64Url(R"({"sub":"ab","exp":5})") + "==.s", 5, QString("ab")},
        JwtCase{"NoExp", test::makeJwt({{"sub", "x"}}), std::nullopt, QString("x")},
        JwtCase{"NumericSub", test::makeJwt({{"sub", 7}, {"exp", 9}}), 9, std::nullopt},
        JwtCase{"TwoParts", "a." + toBase64Url(R"({"exp":5})"), std::nullopt, std::nullopt},
        JwtCase{"FourParts", "a." + toBase64Url(R"({"exp":5})") + ".b.c", std::nullopt, std::nullopt},
        JwtCase{"PayloadNotObject", "a." + toBase64Url("[1]") + ".b", std::nullopt, std::nullopt},
        JwtCase{"PayloadNotBase64", "a.!!!.b", std::nullopt, std::nullopt},
        JwtCase{"FractionalExp", "h." + toBase64Url(R"({"exp":7.9})") + ".s", 7, std::nullopt},
        JwtCase{"LastSecondOfYear9999", "h." + toBase64Url(R"({"exp":253402300799})") + ".s", 253402300799,
                std::nullopt},
        // No conversion to qint64 or to milliseconds may overflow.
        JwtCase{"HugeExp", "h." + toBase64Url(R"({"exp":1e300})") + ".s", std::nullopt, std::nullopt},
        JwtCase{"ExpBeyondSignedRange", "h." + toBase64Url(R"({"exp":18446744073709551615})") + ".s", std::nullopt,
                std::nullopt},
        JwtCase{"ExpOverflowingMilliseconds", "h." + toBase64Url(R"({"exp":9223372036854775})") + ".s", std::nullopt,
                std::nullopt},
        JwtCase{"HugeNegativeExp", "h." + toBase64Url(R"({"exp":-1e300})") + ".s", std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The input names refresh_token first and the output must name access_token first, so the written
// order does not follow the parsed text.
TEST(AuthResponse, ReadsAndWritesBothTokensInOrder) {
    const auto session = AuthResponse::fromJson(parseJson(R"({"refresh_token":"r","access_token":"a"})"));
    EXPECT_EQ(session.accessToken, "a");
    EXPECT_EQ(session.refreshToken, "r");
    EXPECT_EQ(dumpJson(session.toJson()), R"({"access_token":"a","refresh_token":"r"})");
    EXPECT_EQ(session, (AuthResponse{"a", "r"}));
    EXPECT_NE(session, (AuthResponse{"a", "x"}));
    EXPECT_EQ(qHash(session), qHash(AuthResponse{"a", "r"}));
}

// A missing key, a number, a null and an array in place of the object all throw; none may turn
// into an empty token.
TEST(AuthResponse, RejectsMissingOrNonTextTokens) {
    for (const char *body : {R"({"access_token":"a"})", R"({"access_token":"a","refresh_token":1})",
                             R"({"access_token":null,"refresh_token":"r"})", "[]"}) {
        EXPECT_THROW(AuthResponse::fromJson(parseJson(body)), JsonTypeError) << body;
    }
}

// Ten characters are kept and the rest becomes "...". The refresh token must not show up at all,
// so the text form can go into a log without giving either token away in full.
TEST(AuthResponse, TextFormShowsOnlyTheStartOfTheAccessToken) {
    EXPECT_EQ((AuthResponse{"0123456789SECRET", "refresh"}).toString(), "AuthResponse(accessToken: 0123456789...)");
}

// A SHA-256 challenge is 32 bytes: 256 bits at 6 per character take 43 characters, and the '='
// that would fill up to 44 is left off. For the verifier, 43 is also the shortest length that PKCE
// allows.
TEST(Pkce, VerifierAndChallengeAreUnpadded43Characters) {
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString verifier = pkce::generateCodeVerifier();
        const QString challenge = pkce::generateCodeChallenge(verifier);
        EXPECT_EQ(verifier.size(), 43);
        EXPECT_EQ(challenge.size(), 43);
        EXPECT_FALSE(verifier.contains('=') || challenge.contains('='));
        seen.insert(verifier);
    }
    // A repeated verifier would collapse in the set and leave fewer than 20.
    EXPECT_EQ(seen.size(), 20);
}

// A known pair pins both the hash and the encoding, which checks on length alone would not.
TEST(Pkce, ChallengeMatchesTheStandardExample) {
    EXPECT_EQ(pkce::generateCodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// Comparing the whole string fixes order and escaping together: the space in the scope must become
// %20, and the redirect address has its colons and slashes escaped. It also shows that the client
// secret, "s" here, is not part of the URL.
TEST(AuthorizationUrl, CarriesParametersInOrderWithState) {
    GoogleOAuthSettings settings{QUrl("https://accounts.example/auth"), QUrl("https://t.example"), "id-1", "s"};
    const QUrl url = authorizationUrl(settings, "openid email", "http://127.0.0.1:5000", "CH", "ST");
    EXPECT_EQ(url.toString(QUrl::FullyEncoded),
              "https://accounts.example/auth?client_id=id-1&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000"
              "&response_type=code&scope=openid%20email&code_challenge=CH&code_challenge_method=S256"
              "&access_type=offline&state=ST");
}

// Every entry of texts must occur in the page. isError holds the whole script statement to look
// for, not a flag.
struct PageCase {
    AuthCallbackOutcome outcome;
    QStringList texts;
    const char *isError;
};

// Cancelled and failed share the cross icon, the label and the error palette, and differ only in
// their wording.
TEST(AuthCallbackPage, EachOutcomeHasItsTextsIconAndPalette) {
    const PageCase cases[] = {
        {AuthCallbackOutcome::success,
         {"aria-label=\"Authentication complete\"", "d=\"M5 13l4 4L19 7\"", ">Authentication complete</span>",
          "<h1>You're in.</h1>", "Close this window and return to <b>Corvantis</b>."},
         "var isError = false;"},
        {AuthCallbackOutcome::cancelled,
         {"aria-label=\"Authentication failed\"", "d=\"M6 6l12 12M18 6L6 18\"", ">Sign-in cancelled</span>",
          "<h1>Cancelled.</h1>", "You cancelled the sign-in. Close this window and return to <b>Corvantis</b>."},
         "var isError = true;"},
        {AuthCallbackOutcome::failed,
         {"aria-label=\"Authentication failed\"", "d=\"M6 6l12 12M18 6L6 18\"", ">Sign-in failed</span>",
          "<h1>Sign-in failed.</h1>", "Something went wrong. Close this window and try again in <b>Corvantis</b>."},
         "var isError = true;"},
    };
    for (const auto &c : cases) {
        const QString page = AuthCallbackPage::render(c.outcome);
        EXPECT_TRUE(page.startsWith("<!DOCTYPE html>"));
        EXPECT_TRUE(page.contains("<title>Corvantis</title>"));
        for (const auto &text : c.texts)
            EXPECT_TRUE(page.contains(text)) << text.toStdString();
        EXPECT_TRUE(page.contains(c.isError));
        EXPECT_FALSE(page.contains(QRegularExpression("@[A-Z_]+@"))) << "unfilled placeholder";
    }
}

// The page is served from the loopback server and must not reveal the
// sign-in to anyone else: every reference it holds stays inside the page.
TEST(AuthCallbackPage, LoadsNothingFromOutside) {
    // Captures what follows a loading attribute, url( or @import, quoted or not: url("#g") yields
    // "#g". An empty value yields an empty capture, which fails the check below too.
    const QRegularExpression reference(
        R"re((?:\b(?:href|src|action|srcset)\s*=\s*["']?|url\(\s*["']?|@import\s+["']?)([^"')\s>]*))re",
        QRegularExpression::CaseInsensitiveOption);
    for (auto outcome : {AuthCallbackOutcome::success, AuthCallbackOutcome::cancelled, AuthCallbackOutcome::failed}) {
        const QString page = AuthCallbackPage::render(outcome);
        for (auto it = reference.globalMatch(page); it.hasNext();) {
            const QString target = it.next().captured(1);
            // In-page fragments, also the escaped ones inside the inline SVG data.
            EXPECT_TRUE(target.startsWith("data:") || target.startsWith('#') || target.startsWith("%23"))
                << target.toStdString();
        }
        EXPECT_FALSE(page.contains("<link", Qt::CaseInsensitive));
        // These calls can load something without any of the attributes or CSS forms that the
        // expression above finds.
        EXPECT_FALSE(page.contains(QRegularExpression(R"(\b(?:fetch|XMLHttpRequest|WebSocket|EventSource)\b)")));
        // The browser enforces it as well.
        EXPECT_TRUE(page.contains("Content-Security-Policy\" content=\"default-src 'none';"));
        // Neither directive falls back to default-src, so 'none' there would leave both open.
        EXPECT_TRUE(page.contains("base-uri 'none'; form-action 'none'")) << "no base or form target to hijack";
        // The address of the page carries the answer to the sign-in in its query, so it must not
        // travel on as a referrer.
        EXPECT_TRUE(page.contains("<meta name=\"referrer\" content=\"no-referrer\">"));
    }
}

} // namespace
} // namespace cv
