/*
 * Drives the sign-in flow over fake shell services, first on the controller alone and then through
 * the real screen. Answers settled beforehand let a sign-in run to its end within the call; an
 * open one holds it half way so the loading state can be seen. The outcome is read from the
 * recorded calls and navigations, or from the error message when no route is taken. The screen
 * tests flush the controller's notifications by hand in place of an event-loop turn, and move a
 * fake clock to time the toast.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "data/services/api/http_transport.h"
#include "data/services/core/logger.h"
#include "support/fake_time.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/shell_fakes.h"
#include "ui/kit/zemi_toast.h"
#include "util/async.h"

namespace cv {
namespace {

AuthResponse sessionWith(const QString &token) {
    AuthResponse session;
    session.accessToken = token;
    session.refreshToken = QStringLiteral("refresh");
    return session;
}

class Login : public ::testing::Test {
protected:
    void SetUp() override { Logger::resetForTests(); }
    void TearDown() override { Logger::resetForTests(); }
    // Declared before the shell, so the fake clock is in place before the services are built and
    // is destroyed after them.
    test::FakeTime time;
    test::FakeShell shell;
};

TEST_F(Login, ASignInWithoutIdentityReplacesTheRouteByTheOnboardingWithTheNewToken) {
    const auto controller = chat::makeController<ui::LoginController>(shell.services());
    // Both answers are settled before the call, so the whole flow has run when handleGoogleSignIn
    // returns and the checks can follow directly.
    shell.signIn.resolve(std::optional<AuthResponse>(sessionWith("new-token")));
    shell.identity.resolve(std::nullopt);
    controller->handleGoogleSignIn();
    // An assert rather than an expect, because the next lines index the first navigation.
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].kind, "replace");
    EXPECT_EQ(shell.navigations[0].route, "/onboarding");
    EXPECT_EQ(shell.navigations[0].argument.toString(), "new-token");
    EXPECT_FALSE(controller->isLoading());
    EXPECT_FALSE(controller->errorMessage());
    // Compares the order as well as the set: the local keys come before their synchronisation, and
    // the identity is asked for last.
    EXPECT_EQ(shell.calls, QStringList({"signIn", "ensureLocalKeys", "synchronize", "connectLive", "getIdentity"}));
}

TEST_F(Login, ASignInWithAnIdentityBindsItAndOpensTheDashboardEvenWhenTheKeysFail) {
    const auto controller = chat::makeController<ui::LoginController>(shell.services());
    // The FakeShell constructor has already resolved this deferred, so a new one takes its place
    // before it is rejected.
    shell.localKeys = {};
    test::FakeShell::fail(shell.localKeys, std::runtime_error("no keys"));
    shell.signIn.resolve(std::optional<AuthResponse>(sessionWith("t")));
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Nova")));
    controller->handleGoogleSignIn();
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].route, "/dashboard");
    EXPECT_EQ(shell.navigations[0].argument.value<Identity>().nickname, "Nova");
    // With an identity present the chat list, the inbox and the session recovery each start once,
    // although the keys failed.
    EXPECT_EQ(shell.count("bindChatList"), 1);
    EXPECT_EQ(shell.count("bindSafespaceInbox"), 1);
    EXPECT_EQ(shell.count("startSessionRecovery"), 1);
    EXPECT_FALSE(controller->errorMessage());
}

// Raises `error` as the sign-in's or the identity request's failure.
template <typename E> void failWith(Deferred<std::optional<AuthResponse>> &deferred, E error) {
    // Throwing and catching yields an exception_ptr that keeps the concrete type E.
    // FakeShell::fail would turn the error into a std::runtime_error, and the controller would no
    // longer receive a TransportError or TimeoutError.
    try {
        throw error;
    } catch (...) {
        deferred.reject(std::current_exception());
    }
}

TEST_F(Login, EachFailureEndsInItsMessageAndTheButtonComesBack) {
    struct Case {
        const char *name;
        std::function<void(test::FakeShell &)> arrange;
        const char *message;
    };
    const Case cases[] = {
        {"sign-in gave nothing", [](test::FakeShell &s) { s.signIn.resolve(std::nullopt); },
         ui::LoginController::kSignInFailed},
        {"socket failure", [](test::FakeShell &s) { failWith(s.signIn, TransportError("refused")); },
         ui::LoginController::kUnreachable},
        {"backend timed out", [](test::FakeShell &s) { failWith(s.signIn, TimeoutError("10 s")); },
         ui::LoginController::kUnreachable},
        {"identity request failed",
         [](test::FakeShell &s) {
             s.signIn.resolve(std::optional<AuthResponse>(sessionWith("t")));
             test::FakeShell::fail(s.identity, std::runtime_error("getIdentity failed with status 500"));
         },
         ui::LoginController::kSignInFailed},
    };
    for (const Case &c : cases) {
        // A new fake for each case, since settled deferreds and recorded navigations would
        // otherwise carry over from the case before.
        test::FakeShell fake;
        c.arrange(fake);
        const auto controller = chat::makeController<ui::LoginController>(fake.services());
        controller->handleGoogleSignIn();
        ASSERT_TRUE(controller->errorMessage()) << c.name;
        EXPECT_EQ(*controller->errorMessage(), c.message) << c.name;
        EXPECT_FALSE(controller->isLoading()) << c.name;
        EXPECT_TRUE(fake.navigations.isEmpty()) << c.name;
    }
}

TEST_F(Login, TheButtonGivesWayToTheLoaderAndASecondTapStartsNothing) {
    ui::LoginScreen screen(shell.services());
    screen.resize(1280, 720);
    screen.show();
    // The sign-in answer is still open here, so the flow stays suspended after the tap and the
    // loader remains visible.
    QTest::mouseClick(screen.googleButton(), Qt::LeftButton, {}, screen.googleButton()->rect().center());
    screen.controller().flushNotifications(); // the event-loop turn after the tap
    EXPECT_TRUE(screen.controller().isLoading());
    EXPECT_FALSE(screen.googleButton()->isVisible());
    EXPECT_TRUE(screen.loader()->isVisible());
    // Calls the controller directly, as the hidden button can no longer be clicked. The service is
    // still asked only once.
    startDetached(screen.controller().handleGoogleSignIn(), "second tap");
    EXPECT_EQ(shell.count("signIn"), 1);

    // Settling the answer resumes the held sign-in. An empty result ends it as a failure, which
    // must bring the button back.
    shell.signIn.resolve(std::nullopt);
    screen.controller().flushNotifications();
    EXPECT_FALSE(screen.controller().isLoading());
    EXPECT_TRUE(screen.googleButton()->isVisible());
}

TEST_F(Login, AnErrorShowsAToastForThreeAndAHalfSecondsAndARepeatAnimatesAgain) {
    ui::LoginScreen screen(shell.services());
    screen.resize(1280, 720);
    screen.show();
    // The deferred stays settled, so the second sign-in below fails in the same way without
    // further set-up.
    shell.signIn.resolve(std::nullopt);
    startDetached(screen.controller().handleGoogleSignIn(), "sign-in");
    screen.controller().flushNotifications();
    ASSERT_TRUE(screen.toast().current());
    EXPECT_EQ(screen.toast().current()->message, ui::LoginController::kSignInFailed);
    EXPECT_EQ(screen.toast().current()->type, ui::ZemiToastType::error);
    EXPECT_FALSE(screen.controller().errorMessage()) << "the screen took the message";
    const auto firstKey = screen.toast().current()->key;

    // The second toast appears at 2000 ms and should last until 5500 ms. Had the first timer kept
    // running, the toast would vanish at 3500 ms, well before the check at 5499 ms.
    time.advance(2000);
    startDetached(screen.controller().handleGoogleSignIn(), "sign-in again");
    screen.controller().flushNotifications();
    ASSERT_TRUE(screen.toast().current());
    EXPECT_NE(screen.toast().current()->key, firstKey) << "a fresh toast";
    time.advance(3499);
    EXPECT_TRUE(screen.toast().current()) << "the timer started over";
    time.advance(1);
    EXPECT_FALSE(screen.toast().current());
}

} // namespace
} // namespace cv
