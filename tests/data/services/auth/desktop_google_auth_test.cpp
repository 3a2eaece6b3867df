#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "data/services/auth/desktop_google_auth.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::TestRequest;
using test::TestResponse;

// The outer optional tells a call that is still running from one that ended with a null client.
// Everything passed by pointer has to outlive the call.
QCoro::Task<void> askForClient(DesktopGoogleAuth *auth, QStringList scopes,
                               std::optional<std::shared_ptr<GoogleApiClient>> *out) {
    *out = co_await auth->getAuthClient(scopes);
}

class DesktopGoogleAuthTest : public ::testing::Test {
protected:
    // With this scope the credentials land under "acct_desktop_gdrive_creds", the key that the
    // tests below spell out.
    DesktopGoogleAuthTest() {
        store->scope = "acct";
        registry.registerPlugin(browser);
        platform::setPlugins(&registry);
        Clock::setInstance(clock);
    }
    // Both globals are cleared before the members go, because setPlugins was given the address of
    // the registry member.
    ~DesktopGoogleAuthTest() override {
        platform::setPlugins(nullptr);
        Clock::setInstance(nullptr);
    }

    std::shared_ptr<GoogleApiClient> client(QStringList scopes = {"https://www.googleapis.com/auth/drive.appdata"}) {
        return test::runTask(drive.getAuthClient(scopes));
    }
    // Looks into the map directly, so checking the stored value adds no "read:" line to the log.
    std::optional<QString> stored() const { return store->value(DesktopGoogleAuth::kCredentialsKey); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(); // 2026-01-01T00:00:00Z
    test::FakeBackend backend;
    std::shared_ptr<test::ScopedMemoryKeyStore> store = std::make_shared<test::ScopedMemoryKeyStore>();
    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
    // The initialiser asks the backend for its URLs and uses the store, so both have to be
    // declared above this member.
    DesktopGoogleAuth drive{
        store, GoogleOAuthSettings{backend.authorizeUrl(), backend.tokenUrl(), backend.clientId, backend.clientSecret}};
};

// The clock stands at midnight, so 120 seconds give an expiry of 00:02:00, and the scope text is
// split at the space. The comparison is on raw text: field order and the lack of blanks count as
// part of the stored form.
TEST_F(DesktopGoogleAuthTest, SavesGoogleAnswerInTheStoredForm) {
    test::runTask(drive.saveFromGoogleTokenResponse(
        parseJson(R"({"access_token":"a","expires_in":120,"refresh_token":"r","scope":"x y","id_token":"i"})")));
    EXPECT_EQ(stored(), R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2026-01-01T00:02:00.000Z"},)"
                        R"("refreshToken":"r","idToken":"i","scopes":["x","y"]})");
}

// A missing lifetime counts as 3600 seconds, hence 01:00:00. A missing refresh token drops its
// field, a missing id token is stored as null, and a missing scope becomes a list with one empty
// string.
TEST_F(DesktopGoogleAuthTest, DefaultsWhenGoogleLeavesFieldsOut) {
    test::runTask(drive.saveFromGoogleTokenResponse(parseJson(R"({"access_token":"a"})")));
    EXPECT_EQ(stored(), R"({"accessToken":{"type":"Bearer","data":"a","expiry":"2026-01-01T01:00:00.000Z"},)"
                        R"("idToken":null,"scopes":[""]})");
}

TEST_F(DesktopGoogleAuthTest, AnswerWithoutAccessTokenIsNotStored) {
    test::runTask(drive.saveFromGoogleTokenResponse(parseJson(R"({"expires_in":5})")));
    EXPECT_FALSE(stored().has_value());
}

// The default lifetime is one hour and the clock does not move, so the stored access token is
// still valid and is used unchanged.
TEST_F(DesktopGoogleAuthTest, StoredCredentialsGiveAClientWithoutTheBrowser) {
    test::runTask(
        drive.saveFromGoogleTokenResponse(parseJson(R"({"access_token":"a","refresh_token":"google-refresh"})")));
    auto google = client();
    ASSERT_TRUE(google);
    EXPECT_EQ(google->credentials().accessToken, "a");
    EXPECT_TRUE(browser->launched.isEmpty());
}

TEST_F(DesktopGoogleAuthTest, CredentialsWithoutRefreshTokenAreClearedAndConsentIsAskedAgain) {
    test::runTask(drive.saveFromGoogleTokenResponse(parseJson(R"({"access_token":"a"})")));
    auto google = client();
    ASSERT_TRUE(google);
    // The log is the only trace of the clearing, since the consent that follows stores new
    // credentials under the same key.
    EXPECT_TRUE(store->log.contains("delete:acct_desktop_gdrive_creds"));
    ASSERT_EQ(browser->launched.size(), 1);
    EXPECT_EQ(QUrlQuery(browser->launched[0]).queryItemValue("scope", QUrl::FullyDecoded),
              "https://www.googleapis.com/auth/drive.appdata");
    EXPECT_EQ(google->credentials().refreshToken, QString("google-refresh"));
    const Json saved = parseJson(stored()->toUtf8());
    EXPECT_EQ(saved["refreshToken"], "google-refresh");
    EXPECT_TRUE(backend.tokenRequestProblems.isEmpty());
}

TEST_F(DesktopGoogleAuthTest, UnreadableCredentialsLeadToTheConsent) {
    store->entries["acct_desktop_gdrive_creds"] = "not json";
    EXPECT_TRUE(client());
    EXPECT_EQ(browser->launched.size(), 1);
}

// The browser does not visit the page, so no redirect arrives and the wait can end only through
// the clock.
TEST_F(DesktopGoogleAuthTest, ConsentGivesUpAfterSixtySeconds) {
    browser->opens = false;
    std::optional<std::shared_ptr<GoogleApiClient>> outcome;
    // The coroutine starts at once and runs on after its returned task is dropped; the wait for
    // the outcome below keeps its pointers valid meanwhile.
    askForClient(&drive, QStringList() << "scope", &outcome);
    // Waiting for the launch makes sure that the consent is under way before the clock jumps.
    ASSERT_TRUE(test::waitUntil([&] { return browser->launched.size() == 1; }));
    clock->advance(DesktopGoogleAuth::kConsentTimeoutMs);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, nullptr);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(DesktopGoogleAuthTest, DeniedConsentGivesNoClient) {
    backend.consentError = "access_denied";
    EXPECT_EQ(client(), nullptr);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(DesktopGoogleAuthTest, ClientRenewsAnExpiredAccessTokenBeforeTheRequest) {
    test::runTask(drive.saveFromGoogleTokenResponse(
        parseJson(R"({"access_token":"old","refresh_token":"google-refresh","expires_in":60})")));
    auto google = client();
    ASSERT_TRUE(google);
    // The token lives 60 seconds, so this reaches its expiry exactly; the test pins that the
    // boundary already counts as expired.
    clock->advance(60'000);
    HttpRequest request;
    request.url = backend.server.url("/drive/v3/files");
    // This replaces the backend's own routing, so its token checks do not run here. The recorded
    // requests are inspected instead.
    backend.server.setHandler([](const TestRequest &r, test::Reply reply) {
        if (r.path == "/oauth/token")
            return reply(TestResponse::json(200, R"({"access_token":"google-access-renewed","expires_in":3600})"));
        reply(TestResponse::json(200, "{}"));
    });
    EXPECT_EQ(test::runTask(google->send(request)).status, 200);
    const auto &requests = backend.server.requests();
    // Saving the credentials and creating the client cause no traffic, so the two requests are the
    // renewal and then the file list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(test::formValue(requests[0].body, "grant_type"), "refresh_token");
    EXPECT_EQ(test::formValue(requests[0].body, "refresh_token"), "google-refresh");
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer google-access-renewed"));
    EXPECT_EQ(google->credentials().refreshToken, QString("google-refresh"));
    // Renewed tokens are not written back.
    EXPECT_EQ(parseJson(stored()->toUtf8())["accessToken"]["data"], "old");
}

TEST_F(DesktopGoogleAuthTest, GoogleTokensDoNotFollowRedirectsToOtherHosts) {
    test::runTask(drive.saveFromGoogleTokenResponse(
        parseJson(R"({"access_token":"google-access","refresh_token":"google-refresh","expires_in":60})")));
    auto google = client();
    ASSERT_TRUE(google);
    test::TestHttpServer elsewhere([](const TestRequest &, test::Reply reply) { reply({200, {}, "{}"}); });
    backend.server.setHandler([&elsewhere](const TestRequest &r, test::Reply reply) {
        const QByteArray target = elsewhere.url(r.path).toEncoded();
        // A 307 keeps the method and body, so following it would pass the renewal form on to the
        // other server. The file list gets a 302, which the client may follow as long as it leaves
        // the Authorization header behind.
        reply({r.path == "/oauth/token" ? 307 : 302, {{"Location", target}}, {}});
    });
    HttpRequest request;
    request.url = backend.server.url("/drive/v3/files");
    EXPECT_EQ(test::runTask(google->send(request)).status, 200);
    ASSERT_EQ(elsewhere.requests().size(), 1);
    EXPECT_FALSE(elsewhere.requests()[0].header("Authorization").has_value());

    // The renewal's body holds the refresh token: it is not sent on.
    clock->advance(60'000);
    EXPECT_THROW(test::runTask(google->send(request)), std::runtime_error);
    // Still the one request from before: neither the renewal nor the file list that needed it got
    // there.
    EXPECT_EQ(elsewhere.requests().size(), 1);
}

} // namespace
} // namespace cv
