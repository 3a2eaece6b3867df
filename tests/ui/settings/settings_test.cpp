/*
 * Tests the settings: the account deletion and legal links on SettingsController, the rows of
 * SettingsScreen inside a navigator, and the LegalScreen that closes itself. FakeAccount supplies
 * the ports, counts deletion requests and logs the sign-out and the login in one list. Deletion
 * runs from the confirmation to the server's answer, and only a yes from both leads on to sign-out
 * and login. The tests hold each answer in a Deferred to look at the state in between.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <stdexcept>

#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/kit/app_snackbar.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/snackbar_host.h"
#include "ui/settings/legal_screen.h"
#include "ui/settings/settings_parts.h"
#include "ui/settings/settings_screen.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::settings {
namespace {

QCoro::Task<bool> awaitAnswer(Deferred<bool> answer) { co_return co_await answer; }
// Takes a pointer to the log, so the entry arrives even when the controller that started the
// sign-out is gone.
QCoro::Task<void> noteSignOut(std::vector<QString> *log) {
    log->push_back(QStringLiteral("signOut"));
    co_return;
}
QCoro::Task<bool> noteUrl(std::vector<QUrl> *urls, QUrl url) {
    urls->push_back(url);
    co_return true;
}

// The server's answer to the deletion: deleted, refused, or the request failing.
struct FakeAccount {
    Deferred<bool> answer;
    // Takes precedence over `answer`: the request then fails without waiting for it.
    bool throws = false;
    int requests = 0;
    // Sign-out and login share this list so that a test can check their order as well.
    std::vector<QString> log;
    std::vector<QUrl> urls;

    // The lambdas capture `this`, so the fake must not be moved while a controller or screen uses
    // them.
    SettingsPorts ports() {
        SettingsPorts ports;
        ports.deleteAccount = [this]() -> QCoro::Task<bool> {
            // Counted before the outcome is chosen, so a request that fails counts too.
            ++requests;
            if (throws) return failing(true);
            return awaitAnswer(answer);
        };
        ports.signOut = [this] { return noteSignOut(&log); };
        ports.showLogin = [this] { log.push_back(QStringLiteral("login")); };
        ports.openUrl = [this](QUrl url) { return noteUrl(&urls, std::move(url)); };
        return ports;
    }
    // The error is thrown inside the task and surfaces where the controller awaits it, not where
    // it calls the port.
    static QCoro::Task<bool> failing(bool fail) {
        if (fail) throw std::runtime_error("no connection");
        co_return false;
    }
};

TEST(SettingsController, DeletionOutcomes) {
    struct Case {
        const char *name;
        bool throws;
        bool answer;
        SettingsController::DeleteOutcome outcome;
        std::vector<QString> log;
    };
    const std::vector<Case> cases = {
        {"deleted: the one sign-out, then the login",
         false,
         true,
         SettingsController::DeleteOutcome::deleted,
         {QStringLiteral("signOut"), QStringLiteral("login")}},
        {"refused: still signed in", false, false, SettingsController::DeleteOutcome::failed, {}},
        {"no connection: still signed in, no uncaught error",
         true,
         false,
         SettingsController::DeleteOutcome::failed,
         {}},
    };
    for (const auto &c : cases) {
        FakeAccount account;
        account.throws = c.throws;
        auto controller = chat::makeController<SettingsController>(account.ports());
        // Settled before the deletion starts, so the run goes through without a pause. In the row
        // that throws, nobody waits for this answer.
        account.answer.resolve(c.answer);
        EXPECT_EQ(test::runTask(controller->deleteAccount()), c.outcome) << c.name;
        EXPECT_EQ(account.log, c.log) << c.name;
        // The screen is usable again after a failure.
        if (c.outcome == SettingsController::DeleteOutcome::failed) EXPECT_FALSE(controller->deleting()) << c.name;
    }
}

TEST(SettingsController, ASecondDeletionWhileOneRunsIsIgnored) {
    FakeAccount account;
    auto controller = chat::makeController<SettingsController>(account.ports());
    // Runs at the call until it waits for the server, so deleting() is already true on the next
    // line.
    auto first = controller->deleteAccount();
    EXPECT_TRUE(controller->deleting());
    EXPECT_EQ(test::runTask(controller->deleteAccount()), SettingsController::DeleteOutcome::ignored);
    EXPECT_EQ(account.requests, 1);
    account.answer.resolve(false);
    EXPECT_EQ(test::runTask(std::move(first)), SettingsController::DeleteOutcome::failed);
}

TEST(SettingsController, ADeletionThatSucceedsAfterTheScreenWentStillSignsOut) {
    FakeAccount account;
    auto controller = chat::makeController<SettingsController>(account.ports());
    auto deletion = controller->deleteAccount();
    // Dispose and reset let go of the controller while the request is still out, as closing the
    // screen would; only the task itself is left.
    controller->dispose();
    controller.reset();
    account.answer.resolve(true);
    test::runTask(std::move(deletion));
    // The server has deleted the account by now, so sign-out and login must follow although no
    // screen is there to ask for them.
    EXPECT_EQ(account.log, (std::vector<QString>{QStringLiteral("signOut"), QStringLiteral("login")}));
}

TEST(SettingsController, LegalPagesOpenTheirAddressesInTheBrowser) {
    FakeAccount account;
    auto controller = chat::makeController<SettingsController>(account.ports());
    // The addresses are recorded in the order of this loop, which the indices below rely on.
    for (auto kind : {LegalPageKind::terms, LegalPageKind::privacy, LegalPageKind::legalNotice})
        test::runTask(controller->openLegal(kind));
    ASSERT_EQ(account.urls.size(), 3u);
    EXPECT_EQ(account.urls[0].scheme(), "https");
    EXPECT_EQ(account.urls[0].path(), "/terms");
    EXPECT_EQ(account.urls[1].path(), "/privacy");
    EXPECT_EQ(account.urls[2].path(), "/legal");
}

class SettingsPage : public ::testing::Test {
protected:
    SettingsPage() {
        window.resize(1280, 720);
        navigator = new ui::Navigator(&window);
        navigator->setGeometry(window.rect());
        // Named routes get an empty page and their settings are recorded, so a test can check the
        // route and its argument without building the real screens.
        navigator->setRouteFactory([this](const ui::RouteSettings &settings) {
            opened.push_back(settings);
            return new QWidget();
        });
        snackbars = new ui::SnackbarHost(&window);
        snackbars->setGeometry(window.rect());
        window.show();
        // A base page lies below the settings, as in the app, where they are opened over another
        // page.
        startDetached(navigator->push(new QWidget(), ui::RouteSettings{QStringLiteral("/dashboard"), {}}),
                      QStringLiteral("base"));
    }
    // Pushes the settings over the base page and runs the clock for a second so that the page
    // transition is over before a test clicks. The navigator takes the screen, and the returned
    // pointer is for looking at it.
    SettingsScreen *open(QColor accent) {
        auto *screen = new SettingsScreen(
            accent, [this] { ++logouts; }, account.ports(),
            [this](QWidget *) {
                ++confirmations;
                return awaitAnswer(confirmation);
            });
        startDetached(navigator->push(screen, ui::RouteSettings{QStringLiteral("SettingsScreen"), {}}),
                      QStringLiteral("settings"));
        time.advance(1000);
        snackbars->raise();
        return screen;
    }
    test::FakeTime time;
    QWidget window;
    ui::Navigator *navigator;
    ui::SnackbarHost *snackbars;
    FakeAccount account;
    std::vector<ui::RouteSettings> opened;
    // Each question waits on the value this field has when it is asked. A settled Deferred would
    // answer the next question at once, so a test that asks twice must put a fresh one here in
    // between.
    Deferred<bool> confirmation;
    int confirmations = 0;
    int logouts = 0;
};

TEST_F(SettingsPage, EntriesOpenTheirScreensWithTheAccentOverTheSettings) {
    const QColor accent(0x33, 0x99, 0xcc);
    auto *screen = open(accent);
    struct Case {
        const char *label;
        QString route;
    };
    for (const Case &c : {Case{"Filter Settings", "/filter"}, Case{"Blocked Users", "/blocked-users"},
                          Case{"Account", "/accounts"}, Case{"Linked Devices", "/devices"}}) {
        // Emptied for each row, so the count of one below belongs to this click alone.
        opened.clear();
        SettingsRow *row = screen->row(QString::fromLatin1(c.label));
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->look().iconColor, accent) << c.label;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_EQ(opened.size(), 1u) << c.label;
        EXPECT_EQ(opened[0].name, c.route) << c.label;
        // The accent travels as the route's argument, which lets the opened screen take on the
        // same colour.
        EXPECT_EQ(opened[0].argument.value<QColor>(), accent) << c.label;
        time.advance(1000);
        // The page is popped and its transition run to the end, so that the settings are on top
        // again and receive the next row's click.
        ASSERT_TRUE(navigator->pop());
        time.advance(1000);
        EXPECT_EQ(navigator->currentPage(), screen) << c.label;
    }
    // Legal rows open the browser and leave the settings in place.
    QTest::mouseClick(screen->row(QStringLiteral("Privacy Policy")), Qt::LeftButton);
    time.advance(10);
    ASSERT_EQ(account.urls.size(), 1u);
    EXPECT_EQ(account.urls[0].path(), "/privacy");
    EXPECT_EQ(navigator->currentPage(), screen);
}

TEST_F(SettingsPage, TheEntranceEndsWithEveryBlockInPlace) {
    auto *screen = open(Qt::white);
    for (FadeSlide *block : screen->blocks()) {
        // 1.0 is the end of the entrance, and y of 0 means that the slide has left no offset.
        EXPECT_EQ(block->value(), 1.0);
        EXPECT_EQ(block->block()->y(), 0);
    }
}

TEST_F(SettingsPage, TheLogoutControlRunsTheOpenersSignOut) {
    auto *screen = open(Qt::white);
    QTest::mouseClick(screen->logoutButton(), Qt::LeftButton);
    EXPECT_EQ(logouts, 1);
}

TEST_F(SettingsPage, DeletingAsksFirstAndAFailureShowsItsErrorAndLeavesTheScreenUsable) {
    auto *screen = open(Qt::white);
    SettingsRow *row = screen->row(QStringLiteral("Delete Account"));
    ASSERT_NE(row, nullptr);
    // Cancelled: nothing is asked of the server.
    QTest::mouseClick(row, Qt::LeftButton);
    // The question is still open after the click and is answered here with a no.
    confirmation.resolve(false);
    time.advance(10);
    EXPECT_EQ(account.requests, 0);
    // Confirmed, refused by the server.
    confirmation = {};
    QTest::mouseClick(row, Qt::LeftButton);
    confirmation.resolve(true);
    time.advance(10);
    // The request is out but not answered yet; the refusal follows on the next line.
    EXPECT_EQ(account.requests, 1);
    account.answer.resolve(false);
    time.advance(10);
    // Null if no snackbar is shown or the current one is of another class.
    auto *bar = qobject_cast<ui::AppSnackbar *>(snackbars->current());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->message(), "Could not delete account.");
    EXPECT_TRUE(account.log.empty());
    EXPECT_FALSE(screen->controller().deleting());
    EXPECT_EQ(navigator->currentPage(), screen);
    // Both clicks asked for confirmation, though only the second led to a request.
    EXPECT_EQ(confirmations, 2);
}

TEST(LegalScreenTest, LaunchesItsPageAndClosesAfterItsFirstFrame) {
    test::FakeTime time;
    QWidget window;
    window.resize(1280, 720);
    auto *navigator = new ui::Navigator(&window);
    navigator->setGeometry(window.rect());
    window.show();
    QWidget *base = new QWidget();
    startDetached(navigator->push(base, ui::RouteSettings{QStringLiteral("/login"), {}}), QStringLiteral("base"));
    struct Case {
        LegalPageKind kind;
        // When the browser does not start, the page must close all the same.
        bool browserStarts;
        const char *path;
    };
    for (const Case &c :
         {Case{LegalPageKind::terms, true, "/terms"}, Case{LegalPageKind::privacy, false, "/privacy"}}) {
        // A fresh list for each page, which the launcher below fills by reference.
        std::vector<QUrl> urls;
        const bool starts = c.browserStarts;
        auto *page = new LegalScreen(Qt::white, c.kind, [&urls, starts](QUrl url) -> QCoro::Task<bool> {
            urls.push_back(url);
            // The inner lambda takes its value as a parameter and captures nothing. Parameters are
            // copied into the coroutine's frame, whereas captures would live in the temporary
            // lambda, which is gone once this statement ends.
            return [](bool result) -> QCoro::Task<bool> { co_return result; }(starts);
        });
        startDetached(navigator->push(page, ui::RouteSettings{QStringLiteral("LegalScreen"), {}}),
                      QStringLiteral("legal"));
        // The launch has already happened by the end of the push, before the clock is moved.
        ASSERT_EQ(urls.size(), 1u) << c.path;
        EXPECT_EQ(urls[0].path(), c.path);
        // Nobody pops the page here; the depth falls back to 1 because the page closes itself.
        EXPECT_TRUE(test::waitUntil([&] { return navigator->depth() == 1; })) << c.path;
        // Lets the closing transition finish before the base page is checked and the next page is
        // pushed.
        time.advance(1000);
        EXPECT_EQ(navigator->currentPage(), base) << c.path;
    }
}

} // namespace
} // namespace cv::settings
