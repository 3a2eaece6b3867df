/*
 * Drives the page shown to a banned user through its two buttons and reads the outcome from the
 * fake shell's recorded calls and navigations. The sign-out ends only when a test resolves it, so
 * the state in between can be checked.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "support/fake_time.h"
#include "ui/auth/shell_fakes.h"
#include "ui/moderation/banned_screen.h"

namespace cv {
namespace {

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

class BannedPage : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh logout stays open until the test calls resolve().
        shell.logout = {};
        screen = std::make_unique<ui::BannedScreen>(shell.services());
        screen->resize(1280, 720);
        screen->show();
    }
    test::FakeTime time;
    test::FakeShell shell;
    std::unique_ptr<ui::BannedScreen> screen;
};

TEST_F(BannedPage, TryAgainRunsTheStartDecisionOnAClearedStack) {
    click(screen->tryAgainButton());
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].kind, "replaceAll");
    EXPECT_EQ(shell.navigations[0].route, "/");
}

TEST_F(BannedPage, SignOutRunsOnceAndShowsTheLoginWhenDone) {
    click(screen->signOutButton());
    EXPECT_TRUE(screen->signOutButton()->isBusy());
    EXPECT_EQ(screen->signOutButton()->text(), "SIGNING OUT...");
    click(screen->signOutButton());
    EXPECT_EQ(shell.count("logout"), 1) << "the second tap finds no callback";
    EXPECT_TRUE(shell.navigations.isEmpty()) << "the login waits for the sign-out";
    shell.logout.resolve();
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].kind, "replaceAll");
    EXPECT_EQ(shell.navigations[0].route, "/login");
}

TEST_F(BannedPage, APageGoneBeforeTheSignOutEndsDoesNotNavigate) {
    click(screen->signOutButton());
    // Destroys the page with the sign-out still open, so the resolve that follows finds no page to
    // navigate from.
    screen.reset();
    shell.logout.resolve();
    EXPECT_TRUE(shell.navigations.isEmpty());
}

} // namespace
} // namespace cv
