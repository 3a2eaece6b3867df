/*
 * Checks the page shown when an identity has expired. Opening it reads the access token and starts
 * the delete, while a dissolve runs on the fake clock. The end of the dissolve alone decides when
 * the onboarding opens, with the token as its argument, and the outcome of the delete decides
 * whether the identity must also be forgotten on the device.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "support/fake_time.h"
#include "ui/identity/identity_end_fakes.h"
#include "ui/identity/identity_expired_screen.h"

namespace cv::identity {
namespace {

// The screens use ports that point into this fake, so each test lets its screen go before the fake
// is replaced or destroyed.
class IdentityExpiredPage : public ::testing::Test {
protected:
    std::unique_ptr<IdentityExpiredScreen> makeScreen() {
        auto screen = std::make_unique<IdentityExpiredScreen>(QColor(0xFF22C55E), end.ports());
        screen->resize(1280, 720);
        screen->show();
        return screen;
    }
    cv::test::FakeTime time;
    test::FakeEnd end;
};

TEST_F(IdentityExpiredPage, DeletesInTheBackgroundAndOpensTheOnboardingAfterTheDissolveWhateverTheDeleteDoes) {
    struct Case {
        const char *name;
        int settle; // 0: still running, 1: deleted, 2: refused, 3: raised
        bool forgotten;
    };
    for (const Case c :
         {Case{"running", 0, false}, Case{"deleted", 1, false}, Case{"refused", 2, true}, Case{"raised", 3, true}}) {
        // Gives each row unanswered deferreds and empty records. The screen of the row before is
        // already gone, as it was local to the loop body.
        end = test::FakeEnd();
        auto screen = makeScreen();
        // The token has to be read before the delete begins, because the onboarding is handed it
        // later.
        EXPECT_EQ(end.calls, QStringList({"accessToken", "purgeIdentity"})) << c.name;
        if (c.settle == 1) end.deleted.resolve(true);
        if (c.settle == 2) end.deleted.resolve(false);
        if (c.settle == 3) test::FakeEnd::fail(end.deleted);
        const QStringList logBefore = Logger::buffer();
        // Stops 100 ms before the end, and the next step of 200 ms goes 100 ms past it. A delete
        // that has already finished must not bring the navigation forward.
        time.advance(IdentityExpiredScreen::kDissolveMs - 100);
        EXPECT_TRUE(end.navigations.isEmpty()) << c.name;
        time.advance(200);
        ASSERT_EQ(end.navigations.size(), 1) << c.name;
        EXPECT_EQ(end.navigations[0].first, routes::kOnboarding) << c.name;
        EXPECT_EQ(end.navigations[0].second.toString(), "stored-token") << c.name;
        // A delete the server did not confirm: gone on this device all the same, and logged.
        EXPECT_EQ(end.calls.contains("forgetIdentity"), c.forgotten) << c.name;
        const bool logged = Logger::buffer().join('\n').contains(IdentityExpiredController::kDeleteFailedLog);
        if (c.forgotten) EXPECT_TRUE(logged) << c.name;
    }
}

TEST_F(IdentityExpiredPage, TextsAppearOnlyLateInTheDissolveAndTheIconIsGoneAtFortyPercent) {
    // The argument is the progress of the dissolve from 0 to 1. The pairs pin the thresholds from
    // both sides: the title is still at 0 at 0.15 and has begun at 0.16, and the subtitle does the
    // same around 0.45.
    EXPECT_EQ(IdentityExpiredScreen::titleOpacity(0.15), 0);
    EXPECT_GT(IdentityExpiredScreen::titleOpacity(0.16), 0);
    EXPECT_EQ(IdentityExpiredScreen::subtitleOpacity(0.45), 0);
    EXPECT_GT(IdentityExpiredScreen::subtitleOpacity(0.46), 0);
    EXPECT_EQ(IdentityExpiredScreen::iconOpacity(0.4), 0);
    EXPECT_GT(IdentityExpiredScreen::iconOpacity(0.39), 0);
}

TEST_F(IdentityExpiredPage, APageClosedBeforeTheEndDoesNotNavigateAndNoTokenGivesTheEmptyText) {
    {
        // The inner scope destroys the screen after one second. The clock then runs a full
        // dissolve further, so a timer that outlived the page would show up as a navigation.
        auto screen = makeScreen();
        time.advance(1000);
    }
    time.advance(IdentityExpiredScreen::kDissolveMs);
    EXPECT_TRUE(end.navigations.isEmpty());

    end = test::FakeEnd();
    // The fake's constructor has already settled the token, so it needs a new deferred before it
    // can answer with none.
    end.token = {};
    end.token.resolve(std::nullopt);
    auto screen = makeScreen();
    time.advance(IdentityExpiredScreen::kDissolveMs + 50);
    // A missing token doesn't hold up the navigation; the route still opens, with an empty text as
    // its argument.
    ASSERT_EQ(end.navigations.size(), 1);
    EXPECT_EQ(end.navigations[0].second.toString(), "");
}

} // namespace
} // namespace cv::identity
