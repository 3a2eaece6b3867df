// The status pages a person leaves only forward, banned and identity removed,
// share one controller base and one set of buttons: every case runs over both.

#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "support/fake_time.h"
#include "ui/auth/shell_fakes.h"
#include "ui/identity/identity_removed_screen.h"
#include "ui/moderation/banned_screen.h"
#include "util/async.h"

namespace cv {
namespace {

void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// One opened page seen without its concrete type. widget owns it, and the other three point into
// it, so they dangle once widget is reset or the struct is gone.
struct OpenPage {
    std::unique_ptr<ui::StatusPage> widget;
    ui::GradientButton *primary = nullptr;
    ui::SignOutButton *signOut = nullptr;
    ui::StatusPageController *controller = nullptr;
};

// Reads the buttons and the controller while the concrete type is still known, since the primary
// button's getter belongs to Screen. Moving the unique_ptr afterwards leaves the page at its
// address, so the pointers taken here stay good.
template <typename Screen> OpenPage open(ui::ShellServices services, ui::GradientButton *(Screen::*primary)() const) {
    auto screen = std::make_unique<Screen>(std::move(services));
    screen->resize(1280, 720);
    screen->show();
    OpenPage page;
    page.primary = ((*screen).*primary)();
    page.signOut = screen->signOutButton();
    page.controller = &screen->controller();
    page.widget = std::move(screen);
    return page;
}

struct PageCase {
    const char *name;
    // Wraps the template for one screen type, so the tests can loop over both types in a plain
    // list.
    std::function<OpenPage(ui::ShellServices)> open;
    // Where the primary button leads, over a cleared stack.
    QString route;
    // Handed over with the navigation; an invalid QVariant means there is none.
    QVariant argument;
};

const std::vector<PageCase> &pages() {
    static const std::vector<PageCase> cases = {
        {"banned",
         [](ui::ShellServices s) { return open<ui::BannedScreen>(std::move(s), &ui::BannedScreen::tryAgainButton); },
         "/", QVariant()},
        {"identity removed",
         [](ui::ShellServices s) {
             return open<ui::IdentityRemovedScreen>(std::move(s), &ui::IdentityRemovedScreen::createButton);
         },
         "/onboarding", QVariant(QStringLiteral("stored-token"))},
    };
    return cases;
}

class StatusPages : public ::testing::Test {
protected:
    test::FakeTime time;
    test::FakeShell shell;
};

TEST_F(StatusPages, ThePrimaryButtonLeadsOnOverAClearedStack) {
    for (const PageCase &c : pages()) {
        // A new fake drops the calls and navigations of the page before, which was destroyed at
        // the end of its own round.
        shell = test::FakeShell();
        OpenPage page = c.open(shell.services());
        click(page.primary);
        ASSERT_EQ(shell.navigations.size(), 1) << c.name;
        EXPECT_EQ(shell.navigations[0].kind, "replaceAll") << c.name;
        EXPECT_EQ(shell.navigations[0].route, c.route) << c.name;
        EXPECT_EQ(shell.navigations[0].argument, c.argument) << c.name;
        EXPECT_EQ(shell.count("logout"), 0) << c.name;
    }
}

TEST_F(StatusPages, SignOutRunsOnceAndShowsTheLoginWhenDone) {
    for (const PageCase &c : pages()) {
        shell = test::FakeShell();
        shell.logout = {};
        OpenPage page = c.open(shell.services());
        click(page.signOut);
        // Comes before any flush, so the button need not look busy yet and cannot be relied on to
        // stop the tap; the count must hold anyway.
        click(page.signOut);
        EXPECT_EQ(shell.count("logout"), 1) << c.name << ": a second tap in the same turn finds it running";
        page.controller->flushNotifications(); // the event-loop turn after the taps
        EXPECT_TRUE(page.signOut->isBusy()) << c.name;
        EXPECT_EQ(page.signOut->text(), "SIGNING OUT...") << c.name;
        click(page.signOut);
        EXPECT_EQ(shell.count("logout"), 1) << c.name << ": the busy button takes no taps";
        // Goes round the button, whose busy state already stops taps, to reach the controller's
        // own guard. startDetached() runs the task without anyone awaiting it.
        startDetached(page.controller->signOut(), QStringLiteral("second sign-out"));
        EXPECT_EQ(shell.count("logout"), 1) << c.name << ": the controller itself signs out once";
        EXPECT_TRUE(shell.navigations.isEmpty()) << c.name << ": the login waits for the sign-out";
        shell.logout.resolve();
        ASSERT_EQ(shell.navigations.size(), 1) << c.name;
        EXPECT_EQ(shell.navigations[0].kind, "replaceAll") << c.name;
        EXPECT_EQ(shell.navigations[0].route, "/login") << c.name;
    }
}

TEST_F(StatusPages, APageGoneBeforeTheSignOutEndsDoesNotNavigate) {
    for (const PageCase &c : pages()) {
        shell = test::FakeShell();
        shell.logout = {};
        OpenPage page = c.open(shell.services());
        click(page.signOut);
        // Destroys the page while the sign-out is still open. The plain pointers beside widget are
        // dead from here on.
        page.widget.reset();
        shell.logout.resolve();
        EXPECT_EQ(shell.count("logout"), 1) << c.name;
        EXPECT_TRUE(shell.navigations.isEmpty()) << c.name;
    }
}

} // namespace
} // namespace cv
