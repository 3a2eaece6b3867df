/*
 * Runs the auth service and the REST client against the fake backend and the in-memory store, and
 * judges them by the requests sent, the store's entries, the recorded hook events and the routes.
 * Simple cases run one task to its end. Cases about overlap hold the backend's answer, start
 * coroutines without awaiting them, wait until the wanted state is reached and only then release
 * the answer or move the clock. That order is what makes the races repeatable, so each wait must
 * stay ahead of the step it guards.
 */
#include <gtest/gtest.h>

#include "auth_service_fixture.h"

namespace cv {

namespace {

// The stored token ran out ten seconds ago, yet accessToken() returns it unchanged and sends
// nothing: this call does not judge expiry. Only the synchronous form holds an expired token back.
TEST_F(AuthServiceTest, AccessTokenReturnsTheStoredTokenEvenWhenExpired) {
    signedIn(-10);
    const auto token = test::runTask(auth->accessToken());
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, store->value("access_token"));
    EXPECT_FALSE(auth->accessTokenSync().has_value()) << "an expired token is never handed out synchronously";
    EXPECT_EQ(backend.server.requests().size(), 0);
}

TEST_F(AuthServiceTest, CachedTokenIsServedWithoutReadingStorage) {
    signedIn();
    test::runTask(auth->accessToken());
    // The first call had to read the store to fill the cache; from here on, any entry in the log
    // would be a read that the cache should have spared.
    store->log.clear();
    EXPECT_EQ(test::runTask(auth->accessToken()), store->value("access_token"));
    EXPECT_EQ(auth->accessTokenSync(), store->value("access_token"));
    EXPECT_TRUE(store->log.isEmpty());
    auth->clearCachedToken();
    // The store still holds the token, so an empty result shows that the synchronous form looks at
    // the cache alone.
    EXPECT_FALSE(auth->accessTokenSync().has_value());
}

// Pins the edge of the refresh window: 61 seconds left keeps the token, 60 already replaces it.
// The fixture's destructor takes the manual clock out again, so it does not reach the next test.
TEST_F(AuthServiceTest, EnsureValidTokenRefreshesAtSixtySecondsLeftButNotAtSixtyOne) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    for (const auto &[secondsLeft, expectRefresh] : {std::pair{61, false}, std::pair{60, true}}) {
        // The round with 61 seconds leaves its token in the cache; without this, the next round
        // could be served that one instead of the token stored for it.
        auth->clearCachedToken();
        // The server's log runs through both rounds, so only the difference tells what this round
        // sent.
        const int before = backend.server.countFor("/api/v1/auth/refresh");
        signedIn(secondsLeft);
        const auto stored = store->value("access_token");
        const auto token = test::runTask(auth->ensureValidToken());
        EXPECT_EQ(backend.server.countFor("/api/v1/auth/refresh") - before, expectRefresh ? 1 : 0) << secondsLeft;
        if (expectRefresh) {
            EXPECT_NE(token, stored);
            EXPECT_EQ(token, store->value("access_token"));
        } else {
            EXPECT_EQ(token, stored);
        }
    }
}

// The refresh token in the body is the only credential, so neither the access token nor the device
// id may go along as a header.
TEST_F(AuthServiceTest, RefreshPostsTheRefreshTokenAloneAndStoresAccessThenRefresh) {
    signedIn();
    store->log.clear();
    EXPECT_TRUE(test::runTask(auth->refreshSession()));
    const auto &sent = backend.server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/api/v1/auth/refresh");
    EXPECT_EQ(sent.body, R"({"refresh_token":"refresh-1"})");
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(sent.header("Authorization").has_value());
    EXPECT_FALSE(sent.header("X-Device-Id").has_value());
    // Keys are the active scope, an underscore and the entry's name. One read and two writes are
    // allowed, access token first; an extra read or a changed order fails here.
    EXPECT_EQ(store->log,
              (QStringList{"read:acct-0_refresh_token", "write:acct-0_access_token", "write:acct-0_refresh_token"}));
    EXPECT_EQ(store->value("refresh_token"), QString("refresh-2"));
    // The refresh also fills the cache, so the new token can be had at once without another read.
    EXPECT_EQ(auth->accessTokenSync(), store->value("access_token"));
}

// signedIn() is not called, so the store has no refresh token. That counts as a failed refresh,
// found out without asking the backend.
TEST_F(AuthServiceTest, RefreshWithoutStoredRefreshTokenSendsNothing) {
    EXPECT_EQ(test::runTask(auth->refreshSessionOutcome()), RefreshOutcome::failed);
    EXPECT_EQ(backend.server.requests().size(), 0);
}

TEST_F(AuthServiceTest, RefreshGivesUpAfterThirtySeconds) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    signedIn();
    backend.holdRefresh = true;
    std::optional<RefreshOutcome> outcome;
    // Takes all it needs as parameters, which are copied into the coroutine's frame. Captures
    // would stay in the lambda object, and the coroutine would depend on that object after each
    // suspension.
    auto run = [](std::shared_ptr<AuthService> service, std::optional<RefreshOutcome> *out) -> QCoro::Task<void> {
        *out = co_await service->refreshSessionOutcome();
    };
    // Not awaited: a QCoro task starts at once and runs to its first suspension, which leaves the
    // test free to move the clock.
    run(auth, &outcome);
    // The request must be on its way before the clock moves, or the time limit might not be
    // running yet.
    ASSERT_TRUE(test::waitUntil([&] { return backend.heldRefreshes.size() == 1; }));
    clock->advance(AuthService::kRefreshTimeoutMs);
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, RefreshOutcome::failed);
    // Silence from the backend says nothing about the refresh token, so it must still be there for
    // a later try.
    EXPECT_EQ(store->value("refresh_token"), QString("refresh-1"));
}

// Each of the three requests gets a 401 with the old token and asks for a refresh; all three must
// share one and then be resent with its token.
TEST_F(AuthServiceTest, ThreeConcurrentUnauthorizedAnswersCauseOneRefresh) {
    signedIn();
    apiAcceptsOnlyRefreshedTokens();
    backend.holdRefresh = true;
    std::vector<int> statuses;
    auto one = [](ApiClient *client, QUrl url, std::vector<int> *into) -> QCoro::Task<void> {
        into->push_back((co_await client->get(url)).status);
    };
    for (int i = 0; i < 3; ++i)
        one(api.get(), backend.apiUrl("/identity"), &statuses);
    ASSERT_TRUE(test::waitUntil([&] { return backend.server.countFor("/api/v1/identity") == 3; }));
    // Every 401 reaches the client while the refresh waits.
    ASSERT_TRUE(test::waitUntil([&] { return session->refreshCalls == 3 && backend.heldRefreshes.size() == 1; }));
    // Released only now that all three have asked. Any earlier, the refresh could be over before
    // the last 401 arrived, and joining would go untested.
    backend.releaseRefreshes();
    ASSERT_TRUE(test::waitUntil([&] { return statuses.size() == 3; }));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(backend.server.countFor("/api/v1/auth/refresh"), 1);
    // Three first tries answered with 401, and three resends answered with 200.
    EXPECT_EQ(backend.server.countFor("/api/v1/identity"), 6);
    EXPECT_TRUE(routes.isEmpty());
}

// signsOut tells whether this answer to the refresh must end the session.
struct RefreshFailureCase {
    const char *name;
    int status; // negative: the connection drops
    bool signsOut;
};

class AuthRefreshFailure : public AuthServiceTest, public ::testing::WithParamInterface<RefreshFailureCase> {};

// The API refuses every token, so the outcome depends on the refresh answer alone. In both
// branches the caller gets its original 401 back.
TEST_P(AuthRefreshFailure, OnlyARejectedRefreshTokenSignsTheAccountOut) {
    const auto &c = GetParam();
    signedIn();
    const auto oldToken = store->value("access_token");
    backend.api = [](const TestRequest &) { return TestResponse{401, {}, {}}; };
    backend.refresh = [&c](const TestRequest &) { return TestResponse{c.status, {}, "{}"}; };
    EXPECT_EQ(test::runTask(api->get(backend.apiUrl("/identity"))).status, 401);
    if (c.signsOut) {
        EXPECT_EQ(routes, QStringList{"/login"});
        // The running state goes first, then the account, then the encryption; the order is part
        // of the check.
        EXPECT_EQ(events, (QStringList{"teardown", "deactivate", "resetEncryption"}));
        EXPECT_TRUE(store->entries.empty());
        ASSERT_EQ(backend.server.countFor("/api/v1/devices/dev-1"), 1);
        const auto &removal = backend.server.requests().last();
        EXPECT_EQ(removal.method, "DELETE");
        // The removal carries the token from before the logout, so it has to be read before the
        // store is emptied.
        EXPECT_EQ(removal.header("Authorization"), QByteArray("Bearer ") + oldToken->toUtf8());
        EXPECT_EQ(removal.header("X-Device-Id"), QByteArray("dev-1"));
    } else {
        EXPECT_TRUE(routes.isEmpty());
        EXPECT_TRUE(events.isEmpty());
        EXPECT_EQ(store->value("access_token"), oldToken);
        EXPECT_EQ(store->value("refresh_token"), QString("refresh-1"));
        EXPECT_EQ(backend.server.countFor("/api/v1/devices/dev-1"), 0);
    }
}

// A dropped connection, a 5xx, 408 and 429 say nothing about the refresh token itself, so the
// session stays. Of the 4xx answers listed, only 400, 401 and 403 count as a rejection.
INSTANTIATE_TEST_SUITE_P(
    Answers, AuthRefreshFailure,
    ::testing::Values(RefreshFailureCase{"ConnectionDropped", -1, false}, RefreshFailureCase{"ServerError", 500, false},
                      RefreshFailureCase{"Unavailable", 503, false},
                      RefreshFailureCase{"ProxyRequestTimeout", 408, false},
                      RefreshFailureCase{"RateLimited", 429, false}, RefreshFailureCase{"BadRequest", 400, true},
                      RefreshFailureCase{"Unauthorized", 401, true}, RefreshFailureCase{"Forbidden", 403, true}),
    [](const auto &info) { return std::string(info.param.name); });

// The user switches to account B while a refresh for account A is on its way.
struct SwitchDuringRefreshCase {
    const char *name;
    int refreshStatus;
};

class AuthSwitchDuringRefresh : public AuthServiceTest, public ::testing::WithParamInterface<SwitchDuringRefreshCase> {
protected:
    // Writes straight under B's scope while acct-0 stays active, so both accounts have a stored
    // session before the switch.
    void signInB() {
        store->entries[test::ScopedMemoryKeyStore::full("acct-b", "access_token")] = bToken;
        store->entries[test::ScopedMemoryKeyStore::full("acct-b", "refresh_token")] = "refresh-b";
    }
    QString bToken = test::tokenFor("acct-b", test::nowSeconds() + 3600);
};

// A's request gets a 401 and its refresh is held; the scope then changes to B before the answer
// arrives. Whatever that answer is, it may touch only A's entries, and A's request must not go out
// again under B.
TEST_P(AuthSwitchDuringRefresh, TheResultBelongsToTheAccountTheRefreshStartedFor) {
    const auto &c = GetParam();
    signedIn();
    signInB();
    const auto aToken = store->value("access_token");
    backend.api = [](const TestRequest &) { return TestResponse{401, {}, {}}; };
    backend.refresh = [this, &c](const TestRequest &) {
        return c.refreshStatus == 200
                   ? TestResponse::json(200,
                                        dumpJson({{"access_token", refreshedToken}, {"refresh_token", "refresh-2"}}))
                   : TestResponse{c.refreshStatus, {}, "{}"};
    };
    backend.holdRefresh = true;
    std::optional<int> status;
    auto call = [](ApiClient *client, QUrl url, std::optional<int> *into) -> QCoro::Task<void> {
        *into = (co_await client->get(url)).status;
    };
    call(api.get(), backend.apiUrl("/identity"), &status);
    ASSERT_TRUE(test::waitUntil([&] { return backend.heldRefreshes.size() == 1; }));

    // The switch: the in-memory token goes, B's scope becomes the active one.
    auth->clearCachedToken();
    store->scope = "acct-b";
    // From here the API would accept any request, so a wrong resend would show up as a 200 instead
    // of A's 401.
    backend.api = [](const TestRequest &) { return TestResponse::json(200, "{}"); };
    backend.releaseRefreshes();
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));

    EXPECT_EQ(*status, 401) << "A's answer is handed back as it came";
    EXPECT_EQ(backend.server.countFor("/api/v1/identity"), 1) << "A's request resent in B's name";
    EXPECT_EQ(store->valueIn("acct-b", "access_token"), bToken) << "B's session overwritten";
    EXPECT_EQ(store->valueIn("acct-b", "refresh_token"), QString("refresh-b"));
    EXPECT_TRUE(routes.isEmpty()) << "B signed out";
    EXPECT_TRUE(events.isEmpty());
    // The late answer must not have put A's new token into the cache, where B would now be served
    // it.
    EXPECT_EQ(test::runTask(auth->accessToken()), bToken);
    // A successful refresh is still worth keeping: it lands under acct-0 although that scope is no
    // longer active. A rejected one leaves A's entries alone as well, since the logout it would
    // cause now would hit B.
    if (c.refreshStatus == 200) {
        EXPECT_EQ(store->valueIn("acct-0", "access_token"), refreshedToken) << "A's new session not kept for A";
        EXPECT_EQ(store->valueIn("acct-0", "refresh_token"), QString("refresh-2"));
    } else {
        EXPECT_EQ(store->valueIn("acct-0", "access_token"), aToken);
        EXPECT_EQ(store->valueIn("acct-0", "refresh_token"), QString("refresh-1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AuthSwitchDuringRefresh,
                         ::testing::Values(SwitchDuringRefreshCase{"Refreshed", 200},
                                           SwitchDuringRefreshCase{"Rejected", 401}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AuthServiceTest, TheCachedTokenIsServedOnlyToTheAccountItWasReadFor) {
    signedIn();
    const auto aToken = test::runTask(auth->accessToken());
    const QString bToken = test::tokenFor("acct-b", test::nowSeconds() + 3600);
    store->entries[test::ScopedMemoryKeyStore::full("acct-b", "access_token")] = bToken;
    store->scope = "acct-b";
    // The scope changed without clearCachedToken(), so the cache itself has to know which account
    // its token belongs to.
    EXPECT_FALSE(auth->accessTokenSync().has_value()) << "A's token served to B";
    EXPECT_EQ(test::runTask(auth->accessToken()), bToken);
    store->scope = "acct-0";
    EXPECT_EQ(test::runTask(auth->accessToken()), aToken);
}

// Three callers share one rejected refresh and each learns of the rejection, yet teardown, device
// removal and the move to the login page must happen once.
TEST_F(AuthServiceTest, ConcurrentRejectedRefreshesForceOneLogout) {
    signedIn();
    backend.api = [](const TestRequest &) { return TestResponse{401, {}, {}}; };
    backend.refresh = [](const TestRequest &) { return TestResponse{401, {}, {}}; };
    backend.holdRefresh = true;
    int finished = 0;
    auto one = [](ApiClient *client, QUrl url, int *done) -> QCoro::Task<void> {
        co_await client->get(url);
        ++*done;
    };
    for (int i = 0; i < 3; ++i)
        one(api.get(), backend.apiUrl("/identity"), &finished);
    ASSERT_TRUE(test::waitUntil([&] { return session->refreshCalls == 3 && backend.heldRefreshes.size() == 1; }));
    backend.releaseRefreshes();
    // The coroutines write to the local counter, so all of them must be done before the test
    // returns.
    ASSERT_TRUE(test::waitUntil([&] { return finished == 3; }));
    EXPECT_EQ(backend.server.countFor("/api/v1/auth/refresh"), 1);
    EXPECT_EQ(events.count("teardown"), 1);
    EXPECT_EQ(events.count("deactivate"), 1);
    EXPECT_EQ(backend.server.countFor("/api/v1/devices/dev-1"), 1);
    EXPECT_EQ(routes, QStringList{"/login"});
}

// Logout has to clear every entry under the account's scope, not just the two tokens, while
// device_id has no scope and stays. With no access token, there is nothing to authorize a device
// removal with, so no request goes out.
TEST_F(AuthServiceTest, LogoutWithoutTokenSendsNoRemovalButClearsTheScope) {
    store->entries[store->full("desktop_gdrive_creds")] = "{}";
    store->entries["device_id"] = "dev-1";
    test::runTask(auth->logout());
    EXPECT_EQ(backend.server.requests().size(), 0);
    EXPECT_EQ(events, (QStringList{"teardown", "deactivate", "resetEncryption"}));
    EXPECT_EQ(store->entries.size(), 1u) << "only the unscoped device id remains";
}

// An empty scope must not be taken as a prefix that fits every key: both entries have to survive.
// The hooks still run in full.
TEST_F(AuthServiceTest, LogoutWithoutActiveAccountDeletesNothing) {
    store->scope.clear();
    store->entries["device_id"] = "dev-1";
    store->entries["other_access_token"] = "x";
    test::runTask(auth->logout());
    EXPECT_EQ(store->entries.size(), 2u);
    EXPECT_EQ(events, (QStringList{"teardown", "deactivate", "resetEncryption"}));
}

// The status of -1 drops the connection during the removal. Signing out locally must not depend on
// the backend, so the store, the cache and the hooks end up as after a normal logout.
TEST_F(AuthServiceTest, LogoutGoesOnWhenTheDeviceRemovalFails) {
    signedIn();
    backend.api = [](const TestRequest &) { return TestResponse{-1, {}, {}}; };
    test::runTask(auth->logout());
    EXPECT_TRUE(store->entries.empty());
    EXPECT_FALSE(auth->accessTokenSync().has_value());
    EXPECT_EQ(events, (QStringList{"teardown", "deactivate", "resetEncryption"}));
}

// The activation hook changes the scope to "scope-acct-1", and the tokens must land under that
// name. Stored any earlier, they would go under acct-0, the scope active when the login starts.
TEST_F(AuthServiceTest, BackendLoginActivatesTheAccountBeforeStoringTokens) {
    const auto session = test::runTask(AuthServiceTestPeer::login(*auth, QString("google-id-token")));
    ASSERT_TRUE(session.has_value());
    EXPECT_EQ(events, (QStringList{"teardown", "activate:acct-1"}));
    EXPECT_EQ(store->entries.at("scope-acct-1_access_token"), session->accessToken);
    EXPECT_EQ(store->entries.at("scope-acct-1_refresh_token"), "refresh-1");
    EXPECT_EQ(auth->accessTokenSync(), session->accessToken);
    EXPECT_EQ(backend.server.requests().at(0).body, R"({"id_token":"google-id-token"})");
}

// Four failed attempts in a row share one store and one event list, so the final checks cover them
// all.
TEST_F(AuthServiceTest, BackendLoginFailures) {
    // No ID token: nothing is sent.
    EXPECT_FALSE(test::runTask(AuthServiceTestPeer::login(*auth, std::nullopt)).has_value());
    EXPECT_EQ(backend.server.requests().size(), 0);
    // Refused by the backend.
    EXPECT_FALSE(test::runTask(AuthServiceTestPeer::login(*auth, QString("wrong"))).has_value());
    // A token that names no account is not stored anywhere.
    backend.googleLogin = [](const TestRequest &) {
        // The token has an expiry but no sub, so there is no account to store it under.
        return TestResponse::json(
            200, dumpJson({{"access_token", test::makeJwt({{"exp", 9999999999}})}, {"refresh_token", "r"}}));
    };
    EXPECT_FALSE(test::runTask(AuthServiceTestPeer::login(*auth, QString("google-id-token"))).has_value());
    // An unreadable token raises.
    backend.googleLogin = [](const TestRequest &) {
        // Unlike the cases before, text that is no JWT at all ends in an exception, not in an
        // empty result.
        return TestResponse::json(200, R"({"access_token":"opaque","refresh_token":"r"})");
    };
    EXPECT_THROW(test::runTask(AuthServiceTestPeer::login(*auth, QString("google-id-token"))), std::exception);
    // No attempt got as far as teardown, so a failed login leaves the account that was active
    // before untouched.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(store->entries.empty());
}

TEST_F(AuthServiceTest, BackendLoginTimesOutAfterTenSeconds) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setInstance(clock);
    backend.googleLogin = [](const TestRequest &) { return TestResponse{}; };
    // Requests are still logged but get no answer, which leaves the login waiting.
    backend.server.setHandler([](const TestRequest &, Reply) {});
    bool timedOut = false;
    // The timeout is thrown, not returned, and nobody awaits this task, so it has to be caught
    // inside the coroutine to be seen by the test.
    auto run = [](std::shared_ptr<AuthService> service, bool *out) -> QCoro::Task<void> {
        try {
            co_await AuthServiceTestPeer::login(*service, QString("google-id-token"));
        } catch (const TimeoutError &) {
            *out = true;
        }
    };
    run(auth, &timedOut);
    // The login request must have arrived before the clock jumps by the service's own limit; no
    // real seconds are spent waiting.
    ASSERT_TRUE(test::waitUntil([&] { return backend.server.requests().size() == 1; }));
    clock->advance(AuthService::kBackendLoginTimeoutMs);
    EXPECT_TRUE(test::waitUntil([&] { return timedOut; }));
}

} // namespace
} // namespace cv
