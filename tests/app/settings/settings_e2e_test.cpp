/*
 * Drives the settings and accounts pages against a local backend: switching and removing accounts,
 * exporting the data, deleting the account. The pages are shown in the fixture's own window, while
 * the routes the tests compare are those of the application's navigator. What a tap starts may end
 * after the call returns, so the tests wait for its result with `waitFor`, or run a task to its
 * end with `finish`, before they check secure entries, the saved file or the server's state.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <quazip/quazip.h>

#include "app/routes/settings_routes.h"
#include "data/services/identity/identity_service.h"
#include "data/services/storage/account_manager.h"
#include "platform/share_plugin.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "runner/plugins/save_dialog_share.h"
#include "support/e2e/app_instance.h"
#include "ui/kit/zemi_toast.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/navigator.h"
#include "ui/settings/accounts_screen.h"
#include "ui/settings/settings_parts.h"
#include "ui/settings/settings_screen.h"
#include "util/async.h"
#include "util/private_files.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// The desktop's share facility with the user's choice made: the copy is
// saved under `target` as the save dialog would.
class ChosenSaveShare final : public platform::SharePlugin {
public:
    explicit ChosenSaveShare(QString target) : _target(std::move(target)) {}
    QCoro::Task<platform::ShareResult> shareFile(QString path, QString mimeType, QString subject) override {
        offered = path;
        offeredType = mimeType;
        offeredSubject = subject;
        // The copy has to be made within this call, because the offered file is gone once the
        // export is over, as the export test checks. The recorded fields outlive it for the test
        // to compare.
        runner::SaveDialogShare::saveCopy(path, _target);
        co_return platform::ShareResult::shared;
    }
    QString offered, offeredType, offeredSubject;

private:
    QString _target;
};

class SettingsAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        e2e::AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        registerSettingsRoutes(injector());
        window.resize(1280, 720);
        modals = new ui::ModalHost(&window);
        modals->setGeometry(window.rect());
        window.show();
    }
    void TearDown() override {
        // The page must go while the services behind it still exist: left to `window`, its parent,
        // it would be deleted only after the base tear-down. `screen` is a `QPointer`, so it is
        // null, and this does nothing, when no page was opened.
        delete screen;
        AppRouter::clearPageBuilders();
        e2e::AppE2eTest::TearDown();
    }

    // The accounts page as its route builds it, under the window's dialogs.
    settings::AccountsScreen *openAccounts() {
        // Deletes the page returned by an earlier call, so callers must take the new return value
        // and drop the old pointer and its rows.
        delete screen;
        auto *page =
            AppRouter::generateRoute(ui::RouteSettings{routes::kAccounts, QVariant::fromValue(QColor(Qt::cyan))});
        screen = qobject_cast<settings::AccountsScreen *>(page);
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        // `setParent` hides the widget and stacks it above its siblings, hence the `show` and then
        // the raise, without which the page would cover the dialogs.
        screen->setParent(&window);
        screen->setGeometry(window.rect());
        screen->show();
        modals->raise();
        return screen;
    }

    // Answers the confirmation on screen with its confirm button.
    void confirmDialog() {
        // The dialog may open some time after the tap that asks for it. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        ASSERT_TRUE(waitFor([&] { return modals->openCount() == 1; })) << "no confirmation";
        auto *confirm = modals->topDialog()->findChild<QAbstractButton *>(QStringLiteral("confirm"));
        ASSERT_NE(confirm, nullptr);
        confirm->click();
    }

    QString identityNickname() {
        const auto identity = finish(app->get<IdentityService>()->getIdentity());
        return identity ? identity->nickname : QString();
    }

    QWidget window;
    ui::ModalHost *modals = nullptr;
    QPointer<settings::AccountsScreen> screen;
};

// Only ada is given an identity, so the route a switch lands on tells whose data is in use:
// /dashboard for ada, /onboarding for bob. The account added last is the active one, so the first
// tap goes to ada.
TEST_F(SettingsAgainstLocalBackend, SwitchingBetweenAccountsShowsEachOnlyItsOwnDataAndRemovingOneForgetsIt) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
    const QString bob = app->addAccount("bob@example.test");
    expectKeysSettled(bob);
    auto accounts = app->get<AccountManager>();
    ASSERT_EQ(accounts->activeAccountId(), bob);

    settings::AccountsScreen *page = openAccounts();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->accountRow(ada), nullptr);
    EXPECT_EQ(page->accountRow(bob)->look().badge, QStringLiteral("SIGNED IN"));
    page->accountRow(ada)->tap();
    // Account and route are waited for together, as they need not change in the same step.
    // Comparing the whole list also requires that no earlier page is left below the new one.
    ASSERT_TRUE(
        waitFor([&] { return accounts->activeAccountId() == ada && app->routes() == QStringList{"/dashboard"}; }));
    EXPECT_TRUE(waitFor([&] { return modals->openCount() == 0; })) << "the overlay stayed";
    EXPECT_EQ(identityNickname(), "Ada");

    page = openAccounts();
    page->accountRow(bob)->tap();
    ASSERT_TRUE(
        waitFor([&] { return accounts->activeAccountId() == bob && app->routes() == QStringList{"/onboarding"}; }));
    EXPECT_EQ(identityNickname(), QString()) << "bob sees ada's identity";

    // Removing the other account after confirming leaves the active one and
    // the page in place.
    page = openAccounts();
    page->accountRow(ada)->longPress();
    confirmDialog();
    ASSERT_TRUE(waitFor([&] { return accounts->accounts() == QStringList{bob}; }));
    EXPECT_EQ(accounts->activeAccountId(), bob);
    // The page is not reopened after the removal, so the missing row shows that it refreshed
    // itself.
    EXPECT_TRUE(waitFor([&] { return page->accountRow(ada) == nullptr && modals->openCount() == 0; }));
    EXPECT_FALSE(app->hasSecureEntriesOf(ada));
    EXPECT_NE(page->addRow(), nullptr);
    EXPECT_EQ(app->routes(), QStringList{"/onboarding"});
}

TEST_F(SettingsAgainstLocalBackend, TheExportIsSavedOwnerOnlyWhereTheUserChoseAndNothingStaysBehind) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
    QTemporaryDir downloads;
    const QString target = downloads.filePath("my-archive.zip");
    auto share = std::make_shared<ChosenSaveShare>(target);
    app->registry.registerPlugin(share);

    settings::AccountsScreen *page = openAccounts();
    ASSERT_NE(page, nullptr);
    finish(page->exportData());
    ASSERT_TRUE(page->toast().current().has_value());
    EXPECT_EQ(page->toast().current()->message, "Your data archive is saved.");
    EXPECT_EQ(share->offeredType, "application/zip");
    EXPECT_EQ(share->offeredSubject, "Corvantis data archive");
    EXPECT_TRUE(QFileInfo(share->offered).fileName().startsWith("corvantis-archive-"));
    EXPECT_FALSE(QFile::exists(share->offered)) << "the archive outlived the export";

    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray bytes = saved.readAll();
    EXPECT_EQ(saved.permissions() & private_files::kGroupAndOthers, QFileDevice::Permissions());
    // The buffer reads `bytes` in place and the zip reads through the buffer, so both are declared
    // before `zip` and outlive it.
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    ASSERT_TRUE(zip.open(QuaZip::mdUnzip));
    const QStringList names = zip.getFileNameList();
    EXPECT_TRUE(names.contains("data/export.json")) << names.join(",").toStdString();
    EXPECT_TRUE(names.contains("index.html")) << names.join(",").toStdString();
}

TEST_F(SettingsAgainstLocalBackend, DeletingTheAccountSignsOutToTheLoginAndTheServerForgetsIt) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    // Shows that ada has a secure entry to lose; otherwise the later check that none is left could
    // pass without anything having been removed.
    const QString token = app->secureEntry(ada, "access_token").value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    // Opened as the dashboard's gear opens it.
    auto *navigator = new ui::Navigator(&window);
    navigator->setGeometry(window.rect());
    navigator->show();
    modals->raise();
    startDetached(navigator->push(new QWidget(), ui::RouteSettings{QStringLiteral("/dashboard"), {}}),
                  QStringLiteral("base"));
    openSettingsScreen(navigator, Qt::white, [] {});
    auto *page = qobject_cast<settings::SettingsScreen *>(navigator->currentPage());
    ASSERT_NE(page, nullptr);
    page->row(QStringLiteral("Delete Account"))->tap();
    confirmDialog();
    // Only the route is waited for. The checks after it read at once, so the local entries and the
    // server's account must be gone by the time the login shows.
    ASSERT_TRUE(waitFor([&] { return app->routes() == QStringList{"/login"}; }));
    EXPECT_TRUE(app->get<AccountManager>()->accounts().isEmpty());
    EXPECT_FALSE(app->hasSecureEntriesOf(ada));
    EXPECT_FALSE(server->state().accounts.contains(ada)) << "the server kept the account";
}

} // namespace
} // namespace cv
