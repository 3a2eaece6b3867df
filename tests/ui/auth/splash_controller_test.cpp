/*
 * Tests how the splash controller turns the stored token, the key set-up, the identity request and
 * the expiry into one start decision. A test prepares the answers in a FakeShell, starts the
 * decision through a small coroutine and reads the value or the error that it stored. The manual
 * clock stands still unless moved, which makes the time limit and the expiry exact to the
 * millisecond. Recorded calls show what was started on the way, and the log buffer shows which
 * failures were reported.
 */
#include <gtest/gtest.h>

#include "data/services/core/logger.h"
#include "domain/models/identity_ui.h"
#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/auth/shell_fakes.h"
#include "ui/auth/splash_controller.h"

namespace cv {
namespace {

using ui::SplashResult;

// Runs the decision to its end on the manual clock, moving it as the test says.
struct Decision {
    // Both members are empty while the decision is still waiting; once it ends, one of the two is
    // set.
    std::optional<ui::StartDecision> value;
    std::exception_ptr error;
};

// Stores a failure instead of letting it escape, because the callers drop the returned task and an
// exception left in it would go unnoticed.
QCoro::Task<void> decide(ui::SplashController *controller, Decision *out) {
    try {
        out->value = co_await controller->determineStartScreen();
    } catch (...) {
        out->error = std::current_exception();
    }
}

class StartDecision : public ::testing::Test {
protected:
    void SetUp() override { Logger::resetForTests(); }
    void TearDown() override { Logger::resetForTests(); }

    Decision run() {
        Decision out;
        decide(controller.get(), &out);
        return out;
    }
    // Counts lines, not occurrences. SetUp clears the buffer, so lines logged by an earlier test
    // do not count.
    int linesContaining(const QString &text) const {
        int n = 0;
        for (const QString &line : Logger::buffer())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    test::FakeTime time;
    test::FakeShell shell;
    // Must stay below `shell`: member initialisers run in the order of declaration, and this one
    // calls shell.services().
    std::shared_ptr<ui::SplashController> controller = chat::makeController<ui::SplashController>(shell.services());
};

TEST_F(StartDecision, WithoutAStoredTokenTheLoginAndNothingStarted) {
    // Replaces the token the constructor resolved. The controller already exists, but its services
    // read the member only when called, so the change still reaches it.
    shell.token = {};
    shell.token.resolve(std::nullopt);
    const Decision decision = run();
    ASSERT_TRUE(decision.value);
    EXPECT_EQ(decision.value->result, SplashResult::login);
    // The token read is the only call: without a token neither keys nor identity are touched.
    EXPECT_EQ(shell.calls, QStringList{"accessToken"});
}

TEST_F(StartDecision, AFailedTokenReadFailsTheDecision) {
    shell.token = {};
    test::FakeShell::fail(shell.token, std::runtime_error("keyring locked"));
    const Decision decision = run();
    // The controller passes the error on rather than choosing the login itself; it is the splash
    // screen that shows the login in this case.
    EXPECT_TRUE(decision.error);
    EXPECT_FALSE(decision.value);
}

TEST_F(StartDecision, NoIdentityLeadsToTheOnboardingWithTheToken) {
    shell.identity.resolve(std::nullopt);
    const Decision decision = run();
    ASSERT_TRUE(decision.value);
    EXPECT_EQ(decision.value->result, SplashResult::onboarding);
    // The token travels with the decision, because the onboarding route takes it as its argument.
    EXPECT_EQ(decision.value->token, "stored-token");
    const auto route = ui::routeFor(*decision.value);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->route, "/onboarding");
    EXPECT_EQ(route->argument.toString(), "stored-token");
    EXPECT_EQ(shell.count("bindChatList"), 0);
}

TEST_F(StartDecision, TheExpiryDecidesBetweenDashboardAndExpiredScreen) {
    // Read once from the fake clock, which nothing moves during the loop, so the "exactly now"
    // case really meets the same instant.
    const qint64 now = time.clock().nowMs();
    struct Case {
        const char *name;
        std::optional<qint64> expiresAt;
        SplashResult expected;
    };
    // The limit is strict: an expiry of now - 1000 is past and gives identityExpired, while an
    // expiry equal to now still opens the dashboard.
    const Case cases[] = {
        {"one second past", now - 1000, SplashResult::identityExpired},
        {"exactly now", now, SplashResult::dashboard},
        {"in an hour", now + 3'600'000, SplashResult::dashboard},
        {"permanent", std::nullopt, SplashResult::dashboard},
    };
    for (const Case &c : cases) {
        test::FakeShell fresh;
        Identity identity = test::identityNamed("Nova");
        if (c.expiresAt) identity.expiresAt = DateTime::fromMs(*c.expiresAt, true);
        fresh.identity.resolve(std::optional<Identity>(identity));
        const auto decider = chat::makeController<ui::SplashController>(fresh.services());
        Decision out;
        decide(decider.get(), &out);
        ASSERT_TRUE(out.value) << c.name;
        EXPECT_EQ(out.value->result, c.expected) << c.name;
        // Only the dashboard may bind the chat list and inbox and start the recovery. An expired
        // identity must leave all three at zero.
        const bool dashboard = c.expected == SplashResult::dashboard;
        EXPECT_EQ(fresh.count("bindChatList"), dashboard ? 1 : 0) << c.name;
        EXPECT_EQ(fresh.count("bindSafespaceInbox"), dashboard ? 1 : 0) << c.name;
        EXPECT_EQ(fresh.count("startSessionRecovery"), dashboard ? 1 : 0) << c.name;
        if (!dashboard) {
            EXPECT_EQ(out.value->colour, IdentityUI::uniqueColor(identity)) << c.name;
            EXPECT_EQ(ui::routeFor(*out.value)->route, "/identity-expired") << c.name;
        } else {
            EXPECT_EQ(ui::routeFor(*out.value)->route, "/dashboard") << c.name;
        }
    }
}

TEST_F(StartDecision, AHangingIdentityRequestGivesTheOfflineViewAfterTwelveSeconds) {
    // The identity answer is left open while the others are settled, so the decision hangs on that
    // one request.
    Decision decision = run();
    time.advance(11'999);
    EXPECT_FALSE(decision.value);
    time.advance(1);
    ASSERT_TRUE(decision.value);
    EXPECT_EQ(decision.value->result, SplashResult::serverOffline);
    // The offline result has no route; callers must check the optional before using it.
    EXPECT_FALSE(ui::routeFor(*decision.value));
    EXPECT_EQ(linesContaining("Error fetching identity."), 1);
    // The late answer changes nothing.
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Late")));
    // A late identity must not start the bindings behind the offline view.
    EXPECT_EQ(shell.count("bindChatList"), 0);
}

TEST_F(StartDecision, SlowLocalKeysAreWaitedForWithoutTheIdentityLimit) {
    // Holds the flow at the local keys. The identity answer is ready, so nothing else delays the
    // decision.
    shell.localKeys = {};
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Nova")));
    Decision decision = run();
    // Well beyond the 12 s limit, to show that time spent on the keys is not charged to the
    // identity request.
    time.advance(20'000);
    EXPECT_FALSE(decision.value) << "the 12 s are the identity request's alone";
    EXPECT_EQ(shell.count("synchronize"), 0);
    shell.localKeys.resolve();
    ASSERT_TRUE(decision.value);
    EXPECT_EQ(decision.value->result, SplashResult::dashboard);
    EXPECT_EQ(shell.count("synchronize"), 1) << "the server sync follows the keys";
}

TEST_F(StartDecision, FailingLocalKeysGiveTheOfflineViewAndTwoErrorLines) {
    shell.localKeys = {};
    test::FakeShell::fail(shell.localKeys, std::runtime_error("no key"));
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Nova")));
    const Decision decision = run();
    ASSERT_TRUE(decision.value);
    // Offline although the identity answer is ready: a key failure also ends the identity step,
    // hence one log line for each.
    EXPECT_EQ(decision.value->result, SplashResult::serverOffline);
    EXPECT_EQ(linesContaining("Background key synchronization failed."), 1);
    EXPECT_EQ(linesContaining("Error fetching identity."), 1);
}

TEST_F(StartDecision, AFailedIdentityRequestIsOfflineNeverNoIdentity) {
    test::FakeShell::fail(shell.identity, std::runtime_error("getIdentity failed with status 500"));
    const Decision decision = run();
    ASSERT_TRUE(decision.value);
    // An empty answer would lead to the onboarding, so treating an error as empty would send
    // someone with an identity there.
    EXPECT_EQ(decision.value->result, SplashResult::serverOffline) << "a failed read is no \"no identity\"";
}

TEST_F(StartDecision, OnlyAFailedServerSyncIsLoggedAndIgnored) {
    // Here the local keys succeed and only the server step is rejected. Unlike a local key
    // failure, this costs one log line and the dashboard still opens.
    shell.synchronize = {};
    test::FakeShell::fail(shell.synchronize, std::runtime_error("registration refused"));
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Nova")));
    const Decision decision = run();
    ASSERT_TRUE(decision.value);
    EXPECT_EQ(decision.value->result, SplashResult::dashboard);
    EXPECT_EQ(linesContaining("Background key synchronization failed."), 1);
}

} // namespace
} // namespace cv
