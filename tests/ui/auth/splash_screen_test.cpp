/*
 * Tests what the splash page shows while it checks, after it has decided, and while the server
 * cannot be reached. The page starts its check when it is created, so answers that should apply to
 * the first check are prepared before makeSplash. A chosen route goes through the page builder,
 * which records it and returns a named widget, while an offline result brings up a view that asks
 * for further checks on its own timer. That view is also tested alone, on the fake clock, for its
 * dots and its retry.
 */
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/auth/server_offline_view.h"
#include "ui/auth/shell_fakes.h"
#include "ui/auth/splash_screen.h"
#include "ui/runtime/styled_text.h"

namespace cv {
namespace {

// The splash with its start decision over fake services; chosen screens are
// plain widgets named after their route.
class SplashPage : public ::testing::Test {
protected:
    // The builder writes to the fixture's `built` list and keeps the route argument as a dynamic
    // property, so tests can read back both what was built and with which data.
    std::unique_ptr<ui::SplashScreen> makeSplash() {
        auto splash = std::make_unique<ui::SplashScreen>(shell.services(),
                                                         [this](const QString &route, const QVariant &argument) {
                                                             built << route;
                                                             auto *page = new QWidget;
                                                             page->setObjectName(route);
                                                             page->setProperty("argument", argument);
                                                             return page;
                                                         });
        splash->resize(1280, 720);
        splash->show();
        return splash;
    }

    test::FakeTime time;
    test::FakeShell shell;
    QStringList built;
};

TEST_F(SplashPage, ShowsTheLoaderUntilTheDecisionThenTheChosenScreenInItsPlace) {
    auto splash = makeSplash();
    EXPECT_TRUE(qobject_cast<ui::SplashContent *>(splash->shown()));
    time.advance(500);
    // Settling the answer resumes the waiting check at once, so the new page can be examined on
    // the next lines.
    shell.identity.resolve(std::nullopt);
    ASSERT_TRUE(splash->decision());
    EXPECT_EQ(built, QStringList{"/onboarding"});
    EXPECT_EQ(splash->shown()->objectName(), "/onboarding");
    EXPECT_EQ(splash->shown()->property("argument").toString(), "stored-token");
}

TEST_F(SplashPage, ATokenThatCannotBeReadShowsTheLogin) {
    // Has to come before makeSplash, because the token is read as part of the check that creation
    // starts.
    shell.token = {};
    test::FakeShell::fail(shell.token, std::runtime_error("keyring locked"));
    auto splash = makeSplash();
    EXPECT_EQ(built, QStringList{"/login"});
    EXPECT_FALSE(qobject_cast<ui::ServerOfflineView *>(splash->shown()));
}

TEST_F(SplashPage, OfflineRetriesEveryFiveSecondsDroppingRetriesWhileACheckRuns) {
    test::FakeShell::fail(shell.identity, std::runtime_error("getIdentity failed with status 503"));
    auto splash = makeSplash();
    // This pointer is kept to show later that further offline results leave the same view in place
    // instead of building a new one.
    auto *offline = qobject_cast<ui::ServerOfflineView *>(splash->shown());
    ASSERT_TRUE(offline);
    EXPECT_EQ(shell.count("getIdentity"), 1);

    // The retry at 5 s hangs on its identity request until 17 s: the
    // retries at 10 and 15 s are dropped and the view stays.
    shell.identity = {};
    time.advance(5000);
    EXPECT_EQ(shell.count("getIdentity"), 2);
    EXPECT_TRUE(splash->isChecking());
    // The clock now stands at 15 s, and the retries due at 10 s and 15 s have both passed.
    time.advance(10'000);
    EXPECT_EQ(shell.count("getIdentity"), 2) << "retries during a check are dropped";
    EXPECT_EQ(splash->shown(), offline);
    // At 17 s the hanging request reaches its limit of 12 s, counted from the retry at 5 s, and
    // the check ends as offline.
    time.advance(2000);
    EXPECT_FALSE(splash->isChecking());
    EXPECT_EQ(splash->shown(), offline) << "a further offline result keeps the same view";

    // The server answers again: the retry at 20 s shows the chosen screen.
    shell.identity = {};
    shell.identity.resolve(std::optional<Identity>(test::identityNamed("Nova")));
    // One millisecond short of 20 s. The retries keep their five-second beat from the start and do
    // not count from the end of the last check.
    time.advance(2999);
    EXPECT_EQ(shell.count("getIdentity"), 2);
    time.advance(1);
    EXPECT_EQ(shell.count("getIdentity"), 3);
    ASSERT_TRUE(splash->shown());
    EXPECT_EQ(splash->shown()->objectName(), "/dashboard");
    // The view and its timers are gone: no further checks.
    time.advance(20'000);
    EXPECT_EQ(shell.count("getIdentity"), 3);
}

TEST_F(SplashPage, ACheckThatEndsAfterThePageWentShowsNothing) {
    shell.identity = {};
    QStringList *builtList = &built;
    {
        // The page is destroyed at the end of this block while its check still waits for the
        // identity.
        auto splash = makeSplash();
        time.advance(100);
    }
    // Wakes the check after its page has gone. It must end without calling the builder.
    shell.identity.resolve(std::nullopt);
    EXPECT_TRUE(builtList->isEmpty());
}

TEST(ServerOfflineView, DotsCountUpEveryHalfSecondAndFillToThreeCharacters) {
    test::FakeTime time;
    int retries = 0;
    ui::ServerOfflineView view([&] { ++retries; }, true);
    auto *line = view.findChild<ui::StyledText *>("reconnecting");
    ASSERT_TRUE(line);
    // Each text is 15 characters long, 12 for the word and 3 for dots or spaces, so its length
    // does not change with the count. The fifth entry shows the wrap back to no dots.
    const QStringList expected = {"RECONNECTING   ", "RECONNECTING.  ", "RECONNECTING.. ", "RECONNECTING...",
                                  "RECONNECTING   "};
    for (int step = 0; step < expected.size(); ++step) {
        EXPECT_EQ(line->text(), expected[step]) << step;
        time.advance(500);
    }
    EXPECT_EQ(retries, 0);
    // The loop has already moved the clock by 5 × 500 = 2500 ms, so this stops at 4999 ms, just
    // before the first retry.
    time.advance(2499);
    EXPECT_EQ(retries, 0);
    time.advance(1);
    EXPECT_EQ(retries, 1) << "5 s after the start";
}

TEST(ServerOfflineView, WithoutAutomaticRetryItIsAStillPicture) {
    test::FakeTime time;
    int retries = 0;
    ui::ServerOfflineView preview([&] { ++retries; }, false);
    // Without automatic retry the reconnecting line is not created at all, and the dot count stays
    // at zero as well.
    EXPECT_FALSE(preview.findChild<ui::StyledText *>("reconnecting"));
    time.advance(30'000);
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(preview.dotCount(), 0);

    ui::ServerOfflineView noCallback({}, true);
    time.advance(5000);
    // Ten steps of 500 ms through the four states 0 to 3 end at 10 mod 4 = 2. The empty callback
    // must not be invoked when the retry falls due at 5 s.
    EXPECT_EQ(noCallback.dotCount(), 2) << "the dots run without a retry";
}

} // namespace
} // namespace cv
