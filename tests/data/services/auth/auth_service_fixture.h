#pragma once
// The auth service wired to an in-memory secure scope, recording account
// hooks, a REST client and the fake backend with its Google stand-in.

#include <gtest/gtest.h>

#include "auth_test_support.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "support/task_runner.h"

namespace cv {

using test::Reply;
using test::TestRequest;
using test::TestResponse;

class AuthServiceTestPeer {
public:
    static QCoro::Task<std::optional<AuthResponse>> login(AuthService &auth, std::optional<QString> idToken) {
        return auth._exchangeIdTokenWithBackend(std::move(idToken));
    }
};

// Counts the refreshes that the REST client asks for, so a test can hold the
// backend's answer until every request has joined the one refresh.
class CountingSession : public ApiSession {
public:
    explicit CountingSession(std::shared_ptr<AuthService> auth) : _auth(std::move(auth)) {}
    int refreshCalls = 0;

    QCoro::Task<std::optional<QString>> accessToken() override { return _auth->accessToken(); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override {
        ++refreshCalls;
        return _auth->refreshSessionOutcome();
    }
    QCoro::Task<void> logout() override { return _auth->logout(); }
    QString accountScope() const override { return _auth->accountScope(); }

private:
    std::shared_ptr<AuthService> _auth;
};

class AuthServiceTest : public ::testing::Test {
protected:
    static QCoro::Task<void> completed() { co_return; }

    AuthServiceTest() {
        store->scope = "acct-0";
        AuthServiceHooks hooks;
        hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("dev-1"); };
        // The hooks record at once and hand back a finished task, so no
        // coroutine keeps the capturing closure.
        hooks.teardownInMemory = [this]() -> QCoro::Task<void> {
            events << "teardown";
            return completed();
        };
        hooks.activateAccount = [this](QString id) -> QCoro::Task<void> {
            events << "activate:" + id;
            store->scope = "scope-" + id;
            return completed();
        };
        hooks.deactivateAccount = [this]() -> QCoro::Task<void> {
            events << "deactivate";
            store->scope.clear();
            return completed();
        };
        hooks.hasActiveAccount = [this] { return !store->scope.isEmpty(); };
        hooks.resetEncryption = [this]() -> QCoro::Task<void> {
            events << "resetEncryption";
            return completed();
        };
        GoogleOAuthSettings google{backend.authorizeUrl(), backend.tokenUrl(), backend.clientId, backend.clientSecret};
        auth = std::make_shared<AuthService>(store, hooks, google);

        ApiClientHooks apiHooks;
        apiHooks.deviceId = hooks.deviceId;
        apiHooks.replaceAllRoutes = [this](const QString &route) { routes << route; };
        session = std::make_shared<CountingSession>(auth);
        api = std::make_unique<ApiClient>(session, apiHooks);
    }

    ~AuthServiceTest() override { Clock::setInstance(nullptr); }

    void signedIn(qint64 secondsLeft = 3600) {
        store->entries[store->full("access_token")] = test::tokenFor("acct-0", test::nowSeconds() + secondsLeft);
        store->entries[store->full("refresh_token")] = "refresh-1";
    }

    // The API accepts only a token from the refresh ("refresh-2" pair).
    void apiAcceptsOnlyRefreshedTokens() {
        backend.api = [this](const TestRequest &request) {
            const bool fresh = request.header("Authorization") == QByteArray("Bearer ") + refreshedToken.toUtf8();
            return fresh ? TestResponse::json(200, "{}") : TestResponse{401, {}, {}};
        };
        backend.refresh = [this](const TestRequest &) {
            return TestResponse::json(200,
                                      dumpJson({{"access_token", refreshedToken}, {"refresh_token", "refresh-2"}}));
        };
    }

    test::FakeBackend backend;
    std::shared_ptr<test::ScopedMemoryKeyStore> store = std::make_shared<test::ScopedMemoryKeyStore>();
    QStringList events;
    QStringList routes;
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<CountingSession> session;
    std::unique_ptr<ApiClient> api;
    QString refreshedToken = test::tokenFor("acct-0", test::nowSeconds() + 7200);
};

} // namespace cv
