/*
 * Covers signInWithGoogle against the fake backend: a complete sign-in, a redirect with a foreign
 * state, refusals at each step, a backend that cannot be reached and a redirect that does not
 * come. Most tests change one flag or handler of the backend or browser, then compare the returned
 * session, the key store and the page shown to the user. The session and the page arrive
 * independently, so the page is read only after waiting for its status.
 */
#include <gtest/gtest.h>

#include "auth_service_fixture.h"
#include "data/services/auth/desktop_google_auth.h"

namespace cv {
namespace {

class GoogleSignInTest : public AuthServiceTest {
protected:
    GoogleSignInTest() {
        registry.registerPlugin(browser);
        platform::setPlugins(&registry);
    }
    // Clears the global pointer while the registry member it refers to still exists.
    ~GoogleSignInTest() override { platform::setPlugins(nullptr); }

    std::optional<AuthResponse> signIn() { return test::runTask(auth->signInWithGoogle()); }

    // With no launch, value(0) gives an empty URL and thus an empty query, so the checks fail
    // without an out-of-range access.
    QUrlQuery authorizationQuery() const { return QUrlQuery(browser->launched.value(0)); }
    // The account id "acct-1" is the subject of the backend's tokens; its scope token here is
    // "scope-acct-1".
    std::optional<QString> storedCredentials() const {
        auto it = store->entries.find("scope-acct-1_desktop_gdrive_creds");
        return it == store->entries.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
};

TEST_F(GoogleSignInTest, SignsInEndToEndThroughTheBrowser) {
    const auto session = signIn();
    ASSERT_TRUE(session.has_value());
    // The order matters: the old session is torn down before the new account becomes active.
    EXPECT_EQ(events, (QStringList{"teardown", "activate:acct-1"}));
    EXPECT_EQ(store->entries.at("scope-acct-1_access_token"), session->accessToken);
    EXPECT_EQ(store->entries.at("scope-acct-1_refresh_token"), "refresh-1");
    ASSERT_TRUE(storedCredentials().has_value());
    const Json credentials = parseJson(storedCredentials()->toUtf8());
    EXPECT_EQ(credentials["accessToken"]["data"], "google-access");
    EXPECT_EQ(credentials["refreshToken"], "google-refresh");
    EXPECT_EQ(credentials["idToken"], "google-id-token");
    // The token endpoint answers 200 even when the client id, secret, PKCE verifier or redirect
    // URI is wrong, so without this line such a mismatch would pass unnoticed.
    EXPECT_TRUE(backend.tokenRequestProblems.isEmpty()) << backend.tokenRequestProblems.join(",").toStdString();

    const QUrlQuery query = authorizationQuery();
    EXPECT_EQ(query.queryItemValue("client_id"), backend.clientId);
    EXPECT_TRUE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
    EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded),
              "openid email profile https://www.googleapis.com/auth/drive.appdata");
    EXPECT_EQ(query.queryItemValue("response_type"), "code");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    EXPECT_EQ(query.queryItemValue("access_type"), "offline");
    EXPECT_EQ(query.queryItemValue("state").size(), 43);

    ASSERT_TRUE(test::waitUntil([&] { return browser->pageStatus != 0; }));
    EXPECT_EQ(browser->pageStatus, 200);
    EXPECT_TRUE(browser->page.contains("You're in."));
}

// The loopback server has to refuse the stray request with 404 and keep listening, because the
// genuine redirect comes right after it.
TEST_F(GoogleSignInTest, ARequestWithAnotherStateIsRefusedAndIgnored) {
    browser->strayRequestFirst = true;
    EXPECT_TRUE(signIn().has_value());
    EXPECT_EQ(browser->strayStatus, 404);
    ASSERT_TRUE(test::waitUntil([&] { return browser->pageStatus != 0; }));
    EXPECT_TRUE(browser->page.contains("You're in."));
}

// The arrange step runs before the sign-in, and page is a piece of text expected in the final
// page, not the whole of it.
struct UnsuccessfulCase {
    const char *name;
    std::function<void(test::FakeBackend &)> arrange;
    const char *page;
};

class GoogleSignInUnsuccessful : public GoogleSignInTest, public ::testing::WithParamInterface<UnsuccessfulCase> {};

TEST_P(GoogleSignInUnsuccessful, AnswersTheBrowserAndStoresNothing) {
    GetParam().arrange(backend);
    EXPECT_FALSE(signIn().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return browser->pageStatus != 0; }));
    EXPECT_TRUE(browser->page.contains(GetParam().page)) << browser->page.left(200).toStdString();
    // An empty store also means that Google's own tokens are not kept when the backend later
    // refuses the login.
    EXPECT_TRUE(store->entries.empty());
    EXPECT_FALSE(auth->accessTokenSync().has_value());
}

// The cases fail one step later each time: at the consent, at the code exchange and at the backend
// login. Their names become part of the test names, so GoogleTest allows just letters, digits and
// underscores in them.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, GoogleSignInUnsuccessful,
    ::testing::Values(
        UnsuccessfulCase{"UserDenied", [](test::FakeBackend &b) { b.consentError = "access_denied"; }, "Cancelled."},
        UnsuccessfulCase{"GoogleRefusesTheCode", [](test::FakeBackend &b) { b.tokenStatus = 400; }, "Sign-in failed."},
        UnsuccessfulCase{"BackendRefusesTheIdToken",
                         [](test::FakeBackend &b) {
                             // The code exchange still works in this case, so the refusal happens
                             // after Google's tokens have reached the client.
                             b.googleLogin = [](const TestRequest &) { return TestResponse{403, {}, "no"}; };
                         },
                         "Sign-in failed."}),
    [](const auto &info) { return std::string(info.param.name); });

// With status -1 the client gets a transport error and no HTTP answer. Unlike the 403 above, which
// gives an empty result, this reaches the caller as an exception, but the browser is answered all
// the same.
TEST_F(GoogleSignInTest, UnreachableBackendIsRaisedAfterAnsweringTheBrowser) {
    backend.googleLogin = [](const TestRequest &) { return TestResponse{-1, {}, {}}; };
    EXPECT_THROW(signIn(), TransportError);
    ASSERT_TRUE(test::waitUntil([&] { return browser->pageStatus != 0; }));
    EXPECT_TRUE(browser->page.contains("Sign-in failed."));
}

TEST_F(GoogleSignInTest, NoRedirectWithinNinetySecondsGivesUp) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    browser->opens = false;
    // The outer optional says whether the call has ended, the inner one whether it gave a session.
    std::optional<std::optional<AuthResponse>> outcome;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine and stay valid after the lambda object is gone.
    auto run = [](std::shared_ptr<AuthService> service,
                  std::optional<std::optional<AuthResponse>> *out) -> QCoro::Task<void> {
        *out = co_await service->signInWithGoogle();
    };
    run(auth, &outcome);
    ASSERT_TRUE(test::waitUntil([&] { return browser->launched.size() == 1; }));
    clock->advance(89'999);
    // The condition cannot become true; the call just keeps the event loop running for a while, so
    // that a timeout firing too early would show.
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(outcome.has_value());
    // Together with the step before, this makes 90,000 ms, so the limit is pinned to the
    // millisecond.
    clock->advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->has_value());
    // The browser did not open, so there was no code to exchange and the server saw no traffic at
    // all.
    EXPECT_EQ(backend.server.requests().size(), 0);
}

} // namespace
} // namespace cv
