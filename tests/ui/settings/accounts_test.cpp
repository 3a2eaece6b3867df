/*
 * Tests the account switch, the removal and the data export, first on AccountsController alone and
 * then through clicks on AccountsScreen. Both are built from the ports of one FakeAccounts, which
 * keeps the account list, records calls and lets a test choose success, failure or a pending
 * answer. A pending answer is a Deferred: while it is open, the tests look at the busy state, the
 * overlay or the progress toast, then resolve it and check the outcome. On the page, small clock
 * steps let the resumed work reach the widgets.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "support/fake_time.h"
#include "support/task_runner.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/modal_host.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/settings_parts.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::settings {
namespace {

QCoro::Task<void> awaitDone(Deferred<> done) { co_await done; }
// The throw happens inside the coroutine, so it reaches the caller at the co_await and not at the
// call, as with a request that fails later.
QCoro::Task<void> failNow(bool fail) {
    if (fail) throw std::runtime_error("boot failed");
    co_return;
}
QCoro::Task<AccountArchive> archiveOf(bool fail) {
    if (fail) throw std::runtime_error("export refused");
    co_return AccountArchive{QByteArray("PK zip"), QStringLiteral("corvantis-archive-2026-01-02.zip")};
}
QCoro::Task<bool> answerShare(Deferred<bool> answer) { co_return co_await answer; }
QCoro::Task<bool> failShare(bool fail) {
    if (fail) throw std::runtime_error("cannot save");
    co_return true;
}
QCoro::Task<bool> answerRemove(bool answer) { co_return answer; }

// The account switch and the export as the screen sees them.
struct FakeAccounts {
    // Two accounts with the first one active: one row that can be switched to, and room for a
    // third.
    QStringList ids{QStringLiteral("a@x"), QStringLiteral("b@x")};
    std::optional<QString> active = QStringLiteral("a@x");
    // Switch, add and remove are noted here in call order. The export leaves its traces in the
    // fields further down.
    std::vector<QString> calls;
    // A switch keeps running until this is resolved, unless switchFails is set.
    Deferred<> switchDone;
    bool switchFails = false;
    bool archiveFails = false;
    bool shareFails = false;
    // When set, it takes precedence over shareFails and keeps the share open until the test
    // resolves it.
    std::optional<Deferred<bool>> shareAnswer;
    QTemporaryDir folder;
    QString sharedPath;
    QByteArray sharedBytes;
    int archivesWritten = 0;

    // The lambdas capture `this`, so the object has to stay in place and outlive the controller or
    // screen that uses them. They read the flags when called, so a test may change a flag after
    // building the controller.
    AccountsPorts ports() {
        AccountsPorts ports;
        ports.accounts = [this] { return ids; };
        ports.activeAccount = [this] { return active; };
        ports.switchTo = [this](QString id) {
            calls.push_back(QStringLiteral("switch ") + id);
            return switchFails ? failNow(true) : awaitDone(switchDone);
        };
        ports.addAccount = [this] {
            calls.push_back(QStringLiteral("add"));
            return failNow(false);
        };
        ports.removeAccount = [this](QString id) {
            calls.push_back(QStringLiteral("remove ") + id);
            // The list shrinks as soon as the port is called, so a later accounts() already leaves
            // out the removed id.
            ids.removeAll(id);
            return failNow(false);
        };
        ports.buildArchive = [this] { return archiveOf(archiveFails); };
        // Returns a holder that keeps the file alive, or null when the file cannot be opened.
        ports.writeArchive = [this](const AccountArchive &archive, QString *path) -> std::shared_ptr<void> {
            ++archivesWritten;
            *path = folder.filePath(archive.fileName);
            QFile file(*path);
            if (!file.open(QIODevice::WriteOnly)) return nullptr;
            // The file is flushed and closed by its destructor on return, before the share reads
            // it.
            file.write(archive.bytes);
            // Removed with the holder, as the real archive file is.
            auto holder = std::make_shared<QString>(*path);
            // The deleter captures the string's shared_ptr, so the path stays valid until the file
            // has been removed. The raw pointer serves only to make the result non-null.
            return std::shared_ptr<void>(holder.get(), [holder](void *) { QFile::remove(*holder); });
        };
        ports.shareFile = [this](QString path) -> QCoro::Task<bool> {
            sharedPath = path;
            QFile file(path);
            // Read during the share itself: had the holder been dropped too early, the file would
            // be gone and sharedBytes would stay empty.
            if (file.open(QIODevice::ReadOnly)) sharedBytes = file.readAll();
            if (shareAnswer) return answerShare(*shareAnswer);
            return failShare(shareFails);
        };
        return ports;
    }
};

TEST(AccountsController, ExportOutcomesAndTheArchiveFileGoesWhenDone) {
    struct Case {
        const char *name;
        bool archiveFails, shareFails;
        AccountsController::ExportOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"saved", false, false, AccountsController::ExportOutcome::shared},
        {"the export request fails", true, false, AccountsController::ExportOutcome::failed},
        {"the copy cannot be saved", false, true, AccountsController::ExportOutcome::failed},
    };
    for (const auto &c : cases) {
        FakeAccounts accounts;
        accounts.archiveFails = c.archiveFails;
        accounts.shareFails = c.shareFails;
        auto controller = chat::makeController<AccountsController>(accounts.ports());
        EXPECT_EQ(test::runTask(controller->exportData()), c.outcome) << c.name;
        EXPECT_FALSE(controller->exporting()) << c.name;
        // If the request for the archive fails, no file is written or shared, and there is nothing
        // to check. A share that fails still has to remove its file.
        if (!c.archiveFails) {
            EXPECT_EQ(accounts.sharedBytes, "PK zip") << c.name;
            EXPECT_FALSE(QFile::exists(accounts.sharedPath)) << c.name << ": the archive outlived the share";
        }
    }
}

TEST(AccountsController, ASecondExportWhileOneRunsIsIgnored) {
    FakeAccounts accounts;
    Deferred<bool> answer;
    accounts.shareAnswer = answer;
    auto controller = chat::makeController<AccountsController>(accounts.ports());
    // The task runs at the call up to its first open wait, so here the archive is written and the
    // share is pending.
    auto first = controller->exportData();
    EXPECT_TRUE(controller->exporting());
    EXPECT_EQ(test::runTask(controller->exportData()), AccountsController::ExportOutcome::ignored);
    // A share that answers false ends as declined; only an exception ends as failed.
    answer.resolve(false);
    EXPECT_EQ(test::runTask(std::move(first)), AccountsController::ExportOutcome::declined);
    EXPECT_EQ(accounts.archivesWritten, 1);
}

TEST(AccountsController, SwitchingIsGuardedAndAFailureLeavesItUsable) {
    FakeAccounts accounts;
    auto controller = chat::makeController<AccountsController>(accounts.ports());
    // This account is already active, so the call is ignored although nothing else is running.
    EXPECT_EQ(test::runTask(controller->switchTo(QStringLiteral("a@x"))), AccountsController::Outcome::ignored);
    auto first = controller->switchTo(QStringLiteral("b@x"));
    EXPECT_TRUE(controller->busy());
    EXPECT_EQ(test::runTask(controller->switchTo(QStringLiteral("b@x"))), AccountsController::Outcome::ignored);
    // A running switch blocks removal as well as a second switch.
    EXPECT_EQ(test::runTask(controller->remove(QStringLiteral("b@x"))), AccountsController::Outcome::ignored);
    accounts.switchDone.resolve();
    EXPECT_EQ(test::runTask(std::move(first)), AccountsController::Outcome::done);
    // Of the four calls so far only one reached a port; the ignored ones left no entry.
    EXPECT_EQ(accounts.calls, std::vector<QString>{QStringLiteral("switch b@x")});

    // The fake does not change `active` when a switch succeeds, so b@x is still a valid target
    // here.
    accounts.switchFails = true;
    EXPECT_EQ(test::runTask(controller->switchTo(QStringLiteral("b@x"))), AccountsController::Outcome::failed);
    EXPECT_FALSE(controller->busy());
}

TEST(AccountsController, AddingStopsAtThreeAccounts) {
    FakeAccounts accounts;
    // The third id fills the list up to the limit.
    accounts.ids.push_back(QStringLiteral("c@x"));
    auto controller = chat::makeController<AccountsController>(accounts.ports());
    EXPECT_FALSE(controller->canAddAccount());
    EXPECT_EQ(test::runTask(controller->addAccount()), AccountsController::Outcome::ignored);
    EXPECT_TRUE(accounts.calls.empty());
}

class AccountsPage : public ::testing::Test {
protected:
    AccountsPage() {
        window.resize(1280, 720);
        // Held as a raw pointer because the window owns it. The callback stands for the
        // confirmation before a removal: it notes the id and answers at once with removeAnswer.
        screen = new AccountsScreen(
            accent, accounts.ports(),
            [this](QWidget *, QString id) {
                asked.push_back(id);
                return answerRemove(removeAnswer);
            },
            &window);
        screen->setGeometry(window.rect());
        // Created after the screen and therefore above it among the window's children.
        modals = new ui::ModalHost(&window);
        modals->setGeometry(window.rect());
        window.show();
    }
    // Declared first, so the fake clock is in place before any widget is built and goes away after
    // them. `accounts` likewise outlives the window and the screen in it.
    test::FakeTime time;
    FakeAccounts accounts;
    QColor accent{0x44, 0xaa, 0x88};
    QWidget window;
    AccountsScreen *screen;
    ui::ModalHost *modals;
    std::vector<QString> asked;
    bool removeAnswer = true;
};

TEST_F(AccountsPage, RowsMarkTheActiveAccountAndOnlyOthersSwitch) {
    SettingsRow *active = screen->accountRow(QStringLiteral("a@x"));
    SettingsRow *other = screen->accountRow(QStringLiteral("b@x"));
    ASSERT_NE(active, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(active->look().badge, QStringLiteral("SIGNED IN"));
    EXPECT_EQ(active->look().iconColor, accent);
    QTest::mouseClick(active, Qt::LeftButton);
    EXPECT_TRUE(accounts.calls.empty());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(accounts.calls, std::vector<QString>{QStringLiteral("switch b@x")});
    // The overlay covers the screen while the switch runs.
    EXPECT_EQ(modals->openCount(), 1);
    accounts.switchDone.resolve();
    time.advance(10);
    EXPECT_EQ(modals->openCount(), 0);
}

TEST_F(AccountsPage, AFailedSwitchClosesTheOverlayAndSaysSo) {
    accounts.switchFails = true;
    QTest::mouseClick(screen->accountRow(QStringLiteral("b@x")), Qt::LeftButton);
    time.advance(10);
    EXPECT_EQ(modals->openCount(), 0);
    ASSERT_TRUE(screen->toast().current().has_value());
    EXPECT_EQ(screen->toast().current()->message, "Could not switch account.");
    EXPECT_EQ(screen->toast().current()->type, ui::ZemiToastType::error);
    EXPECT_FALSE(screen->controller().busy());
}

TEST_F(AccountsPage, RemovingAfterConfirmingShrinksTheListAndBringsAddBack) {
    accounts.ids.push_back(QStringLiteral("c@x"));
    // The fixture's screen was built with two accounts. This one is built after the third was
    // added and so starts at the limit.
    AccountsScreen three(accent, accounts.ports(), [this](QWidget *, QString id) {
        asked.push_back(id);
        return answerRemove(removeAnswer);
    });
    EXPECT_EQ(three.addRow(), nullptr);
    EXPECT_NE(three.maxAccountsHint(), nullptr);
    struct Case {
        bool confirmed;
        int accountsLeft;
    };
    // The refusal has to come first: it leaves all three accounts, and the confirmed round then
    // takes the list from 3 to 2.
    for (const Case c : {Case{false, 3}, Case{true, 2}}) {
        removeAnswer = c.confirmed;
        three.accountRow(QStringLiteral("c@x"))->longPress();
        time.advance(10);
        EXPECT_EQ(asked.back(), "c@x");
        EXPECT_EQ(accounts.ids.size(), c.accountsLeft) << c.confirmed;
    }
    EXPECT_EQ(three.accountRow(QStringLiteral("c@x")), nullptr);
    EXPECT_NE(three.addRow(), nullptr);
    EXPECT_EQ(three.maxAccountsHint(), nullptr);
}

TEST_F(AccountsPage, ExportShowsItsProgressAndItsResult) {
    Deferred<bool> answer;
    accounts.shareAnswer = answer;
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    time.advance(10);
    ASSERT_TRUE(screen->toast().current().has_value());
    EXPECT_EQ(screen->toast().current()->message, "Preparing your data archive…");
    // Delivers the controller's waiting change notification now, so that the button's state can be
    // read on the next line.
    screen->controller().flushNotifications();
    EXPECT_FALSE(screen->exportButton()->isEnabled());
    // This click hits the disabled button; the count of written archives below shows that it
    // started nothing.
    QTest::mouseClick(screen->exportButton(), Qt::LeftButton);
    answer.resolve(true);
    time.advance(10);
    EXPECT_EQ(accounts.archivesWritten, 1);
    ASSERT_TRUE(screen->toast().current().has_value());
    EXPECT_EQ(screen->toast().current()->message, "Your data archive is saved.");
    screen->controller().flushNotifications();
    EXPECT_TRUE(screen->exportButton()->isEnabled());
}

} // namespace
} // namespace cv::settings
