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

TEST_F(IdentityRemovedPage, ForgetsTheCachesAtOnceAndHandsTheTokenToTheOnboarding) {
    auto screen = makeScreen();
    EXPECT_EQ(shell.calls, QStringList({"accessToken", "clearIdentityCaches"}));
    click(screen->createButton());
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].kind, "replaceAll");
    EXPECT_EQ(shell.navigations[0].route, "/onboarding");
    EXPECT_EQ(shell.navigations[0].argument.toString(), "stored-token");
}

TEST_F(IdentityRemovedPage, ATokenNotReadYetOrUnreadableGivesTheEmptyTextAndTheCachesStillGo) {
    struct Case {
        const char *name;
        bool fails;
    };
    for (const Case c : {Case{"not read yet", false}, Case{"unreadable", true}}) {
        shell = test::FakeShell();
        shell.token = {};
        if (c.fails) test::FakeShell::fail(shell.token, std::runtime_error("keyring locked"));
        auto screen = makeScreen();
        click(screen->createButton());
        ASSERT_EQ(shell.navigations.size(), 1) << c.name;
        EXPECT_EQ(shell.navigations[0].argument.toString(), "") << c.name;
        EXPECT_EQ(shell.count("clearIdentityCaches"), c.fails ? 1 : 0) << c.name;
    }
}

TEST_F(IdentityRemovedPage, SignOutRunsOnceThenTheLogin) {
    shell.logout = {};
    auto screen = makeScreen();
    click(screen->signOutButton());
    click(screen->signOutButton());
    screen->controller().flushNotifications(); // the event-loop turn after the taps
    EXPECT_EQ(shell.count("logout"), 1);
    EXPECT_EQ(screen->signOutButton()->text(), "SIGNING OUT...");
    shell.logout.resolve();
    ASSERT_EQ(shell.navigations.size(), 1);
    EXPECT_EQ(shell.navigations[0].route, "/login");
}

} // namespace
} // namespace cv
