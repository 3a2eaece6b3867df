/*
 * Drives the page that deletes an identity by a long hold, with real mouse events on a manual
 * clock. A hold passes through the long-press recognition, the hold itself and a pause before the
 * delete is sent; its answer then decides between collapsing into the onboarding and a toast.
 * FakeEnd records the calls and navigations and keeps the delete unanswered until a test resolves
 * it. Time moves only through settle, so each stage can be checked alone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "routing/route_names.h"
#include "support/fake_time.h"
#include "ui/identity/identity_end_fakes.h"
#include "ui/identity/identity_purge_screen.h"
#include "ui/kit/haptics.h"

namespace cv::identity {
namespace {

class IdentityPurgePage : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is global and captures this fixture, so TearDown has to take it away again.
        ui::haptics::setSelectionClickHandler([this] { ++clicks; });
        screen = std::make_unique<IdentityPurgeScreen>(QColor(0xFF6366F1), end.ports());
        screen->resize(1280, 720);
        screen->show();
    }
    void TearDown() override {
        // The page goes first, while the handler, the clock and the fakes still exist.
        screen.reset();
        ui::haptics::setSelectionClickHandler(nullptr);
    }
    QPoint holdPoint() const { return screen->holdButton()->pressArea().center(); }
    void press() { QTest::mousePress(screen->holdButton(), Qt::LeftButton, {}, holdPoint()); }
    void release() { QTest::mouseRelease(screen->holdButton(), Qt::LeftButton, {}, holdPoint()); }
    // Lets the coalesced notifications of the controller reach the page.
    void settle(qint64 ms = 0) {
        // Events run on both sides of the step: before it so that pending work can start its
        // timers, after it so that what fell due reaches the page.
        QCoreApplication::processEvents();
        time.advance(ms);
        QCoreApplication::processEvents();
    }
    // Presses and holds through the long-press recognition and `ms` of the hold.
    void hold(qint64 ms) {
        press();
        // A step of its own, so that the whole of `ms` counts for the hold and none of it for the
        // recognition.
        settle(IdentityPurgeHoldButton::kLongPressMs);
        settle(ms);
    }

    cv::test::FakeTime time;
    test::FakeEnd end;
    int clicks = 0;
    std::unique_ptr<IdentityPurgeScreen> screen;
};

TEST_F(IdentityPurgePage, AFullHoldDeletesThenCollapsesIntoTheOnboardingWithTheToken) {
    // The extra 50 ms carry the hold past its last frame, here and in the tests below.
    hold(IdentityPurgeScreen::kHoldMs + 50);
    EXPECT_TRUE(screen->holdCompleted());
    EXPECT_EQ(screen->coreText(), "PURGING...");
    EXPECT_EQ(clicks, 10);
    EXPECT_FALSE(end.calls.contains("purgeIdentity")) << "the pause comes first";
    settle(IdentityPurgeScreen::kPauseMs);
    EXPECT_EQ(end.calls.count("purgeIdentity"), 1);
    release(); // after completion a release changes nothing
    // The delete was sent but unanswered until now; the collapse starts only with this answer.
    end.deleted.resolve(true);
    settle();
    EXPECT_TRUE(screen->isCollapsing());
    settle(IdentityPurgeScreen::kTransitionMs + 20);
    ASSERT_EQ(end.navigations.size(), 1);
    EXPECT_EQ(end.navigations[0].first, routes::kOnboarding);
    EXPECT_EQ(end.navigations[0].second.toString(), "stored-token");
}

TEST_F(IdentityPurgePage, AReleaseBeforeTheEndCancelsAndTheNextHoldStartsItsClicksAgain) {
    // Far enough to pass half of the progress, but short of the end.
    hold(900);
    EXPECT_EQ(screen->coreText(), "FADING OUT...");
    EXPECT_GT(screen->controller()->holdProgress(), 0.5);
    release();
    // Gives the value time to run back to zero after the release.
    settle(IdentityPurgeScreen::kHoldMs);
    EXPECT_EQ(screen->holdValue(), 0);
    EXPECT_EQ(screen->controller()->holdProgress(), 0);
    EXPECT_FALSE(screen->holdCompleted());
    EXPECT_EQ(screen->coreText(), "THE NIGHT ENDS HERE.");
    EXPECT_FALSE(end.calls.contains("purgeIdentity"));
    // Without this the clicks of the cancelled hold would be added to the ten of the full one.
    clicks = 0;
    hold(IdentityPurgeScreen::kHoldMs + 50);
    EXPECT_EQ(clicks, 10);
}

TEST_F(IdentityPurgePage, AShortTapIsNoHold) {
    press();
    settle(100);
    release();
    // Long enough for a whole hold and its pause, so a hold begun by mistake would show.
    settle(IdentityPurgeScreen::kHoldMs + IdentityPurgeScreen::kPauseMs);
    EXPECT_FALSE(screen->controller()->isPurging());
    EXPECT_TRUE(end.calls.isEmpty());
}

TEST_F(IdentityPurgePage, AFailedDeleteSaysSoAndTheHoldCanBeTriedAgain) {
    // Both rounds use the same page: the second hold succeeds only if the first failure, an answer
    // of false, left it ready. The second failure is an exception and must look the same.
    for (const bool raises : {false, true}) {
        // A new unanswered delete for each round, since the last one is already settled.
        end.deleted = {};
        hold(IdentityPurgeScreen::kHoldMs + 50);
        release();
        settle(IdentityPurgeScreen::kPauseMs);
        if (raises) {
            test::FakeEnd::fail(end.deleted);
        } else {
            end.deleted.resolve(false);
        }
        settle();
        EXPECT_FALSE(screen->holdCompleted()) << raises;
        EXPECT_FALSE(screen->isCollapsing()) << raises;
        EXPECT_EQ(screen->toastMessage(), IdentityPurgeController::kPurgeFailedMessage) << raises;
        EXPECT_TRUE(end.navigations.isEmpty()) << raises;
    }
    EXPECT_EQ(end.calls.count("purgeIdentity"), 2);
}

// The hold is complete but the delete is still waiting for the pause; destroying the page must
// drop it.
TEST_F(IdentityPurgePage, APageClosedDuringThePauseSendsNoDelete) {
    hold(IdentityPurgeScreen::kHoldMs + 50);
    screen.reset();
    settle(IdentityPurgeScreen::kPauseMs + 10);
    EXPECT_FALSE(end.calls.contains("purgeIdentity"));
}

} // namespace
} // namespace cv::identity
