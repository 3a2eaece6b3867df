/*
 * Checks what the page for a removed identity does by itself, before a tap: it reads the access
 * token, then clears the identity caches. The token is kept as the argument for the onboarding.
 * FakeShell records the calls and navigations in order and lets a test hold back or fail the
 * token.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "support/fake_time.h"
#include "ui/auth/shell_fakes.h"
#include "ui/identity/identity_removed_screen.h"

namespace cv {
namespace {

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

class IdentityRemovedPage : public ::testing::Test {
protected:
    std::unique_ptr<ui::IdentityRemovedScreen> makeScreen() {
        auto screen = std::make_unique<ui::IdentityRemovedScreen>(shell.services());
        screen->resize(1280, 720);
        screen->show();
        return screen;
    }
    test::FakeTime time;
    test::FakeShell shell;
};

// Its buttons, shared with the banned page, are covered with it by the
// status-page table in tests/ui/moderation.
TEST_F(IdentityRemovedPage, ForgetsTheCachesAtOnceAndKeepsTheTokenForTheOnboarding) {
    // Showing the page is enough to cause both calls; nothing is clicked in this test.
    auto screen = makeScreen();
    EXPECT_EQ(shell.calls, QStringList({"accessToken", "clearIdentityCaches"}));
    EXPECT_EQ(screen->controller().accessToken(), "stored-token");
    EXPECT_TRUE(shell.navigations.isEmpty()) << "the page waits for a tap";
}

// The create button works whatever became of the token, and passes an empty text when there is
// none.
TEST_F(IdentityRemovedPage, ATokenNotReadYetOrUnreadableGivesTheEmptyTextAndTheCachesStillGo) {
    struct Case {
        const char *name;
        bool fails;
    };
    for (const Case c : {Case{"not read yet", false}, Case{"unreadable", true}}) {
        // Drops the calls and navigations of the last round, so the counts below are for one page.
        shell = test::FakeShell();
        // Replaces the stored token by an answer that is still open.
        shell.token = {};
        if (c.fails) test::FakeShell::fail(shell.token, std::runtime_error("keyring locked"));
        auto screen = makeScreen();
        click(screen->createButton());
        ASSERT_EQ(shell.navigations.size(), 1) << c.name;
        EXPECT_EQ(shell.navigations[0].argument.toString(), "") << c.name;
        // The caches wait for the end of the read, not for its success: none cleared while it is
        // open, one clearing after it has failed.
        EXPECT_EQ(shell.count("clearIdentityCaches"), c.fails ? 1 : 0) << c.name;
    }
}

} // namespace
} // namespace cv
