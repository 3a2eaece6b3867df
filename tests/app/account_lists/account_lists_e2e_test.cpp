// The match filters, the linked devices and the blocked users, each built by
// the application's page builders over its own services and driven as a
// person would, against the local stand-in backend.

#include <QTest>
#include <gtest/gtest.h>

#include "app/routes/account_lists_routes.h"
#include "data/services/api/api_client.h"
#include "data/services/identity/identity_service.h"
#include "data/services/profile/preferences_service.h"
#include "data/services/storage/account_manager.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "support/e2e/app_instance.h"
#include "support/e2e/backend_accounts.h"
#include "support/e2e/identity_form.h"
#include "ui/blocked/blocked_users_screen.h"
#include "ui/devices/devices_screen.h"
#include "ui/filter/filter_settings_screen.h"
#include "ui/kit/zemi_toast.h"
#include "util/async.h"

namespace cv {
namespace {

using e2e::finish;
using e2e::waitFor;

// Takes the place of the devices screen's confirmation: it answers yes without showing anything,
// so a click on a card goes straight on to the removal.
QCoro::Task<bool> confirmed(QWidget *, DeviceInfo) { co_return true; }

// Starts each test with ada added to the application, her keys settled and the account list routes
// registered. The tests build screens through open() and check the outcome on the screen, in the
// application's services and on the backend.
class AccountListsAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        AppE2eTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function; without this check
        // the lines below would go on with an application that may not have been set up.
        if (HasFatalFailure()) return;
        ada = app->addAccount(QStringLiteral("ada@example.test"));
        expectKeysSettled(ada);
        registerAccountListRoutes(injector());
    }
    // The page builders are static state of AppRouter, so they are dropped before the application
    // they were registered for is torn down, and the next test starts without them.
    void TearDown() override {
        AppRouter::clearPageBuilders();
        AppE2eTest::TearDown();
    }

    // Builds the page through the router, as navigation does, and hands it to the caller, who owns
    // it. A page of another type is deleted and null returned, so callers assert the result before
    // using it.
    template <typename Screen> std::unique_ptr<Screen> open(QLatin1String route) {
        QWidget *page = AppRouter::generateRoute({route, QVariant::fromValue(QColor(Qt::cyan))});
        auto *screen = qobject_cast<Screen *>(page);
        EXPECT_NE(screen, nullptr) << "the route builds its screen";
        if (!screen) delete page;
        return std::unique_ptr<Screen>(screen);
    }

    // What addAccount() answered for ada; the backend checks and the phone's token name her
    // account by it.
    QString ada;
};

// Saves filters through one screen and reads them back through a second one, then adds another
// account to see that the first one's preferences are gone.
TEST_F(AccountListsAgainstLocalBackend, SavedFiltersAreReadBackAndBelongToTheAccount) {
    auto first = open<ui::FilterSettingsScreen>(routes::kFilter);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitFor([&] { return first->bodyKey() == QStringLiteral("list"); }));
    ui::FilterSettingsController &editing = first->controller();
    // A new account filters by no zemi, which the screen shows as all three.
    ASSERT_EQ(editing.values().zemis.size(), 3);
    // All three zemis are on at this point, so the toggle switches gaming off; talk and flirt are
    // what the second screen must show.
    editing.toggleZemi(ZemiType::gaming);
    editing.setShowMe(QStringLiteral("Men"));
    editing.setMaxDistance(25);
    editing.setShowInactive(true);
    finish(editing.save());
    EXPECT_FALSE(editing.hasChanges());
    // The second screen must get its values without help from the first. `editing` came from this
    // screen and is not used past this line.
    first.reset();

    // Read from the server, not from what this process remembers.
    auto preferences = app->get<PreferencesService>();
    preferences->clearCache();
    auto again = open<ui::FilterSettingsScreen>(routes::kFilter);
    ASSERT_TRUE(again);
    ASSERT_TRUE(waitFor([&] { return again->bodyKey() == QStringLiteral("list"); }));
    const ui::FilterValues &shown = again->controller().values();
    EXPECT_EQ(shown.zemis, (QList<ZemiType>{ZemiType::talk, ZemiType::flirt}));
    EXPECT_EQ(shown.showMe, QStringLiteral("Men"));
    EXPECT_EQ(shown.maxDistance, 25);
    EXPECT_TRUE(shown.showInactive);
    EXPECT_EQ(again->distanceText(), QStringLiteral("25 KM"));
    again.reset();

    // Another account never sees these filters, not even for a moment.
    ASSERT_TRUE(preferences->preferences().has_value());
    const QString bo = app->addAccount(QStringLiteral("bo@example.test"));
    expectKeysSettled(bo);
    // The same call held ada's preferences just before bo was added, so an empty answer here shows
    // that changing the account dropped them.
    EXPECT_FALSE(preferences->preferences().has_value());
}

// Enters the filter screen the way the roulette does, changes one setting and goes back; the
// awaited task may complete only when that change can be read from the server.
TEST_F(AccountListsAgainstLocalBackend, TheRouletteGoesOnOnlyOnceTheFiltersLeftBehindAreStored) {
    // Shared with the detached coroutine, so that a task still running after a failed assertion
    // writes to memory that is alive.
    auto outcome = std::make_shared<bool>(false);
    // Captures nothing and takes both arguments by value: a coroutine keeps its parameters in its
    // frame, but not the closure of the lambda it came from.
    auto track = [](QCoro::Task<void> task, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await task;
        *done = true;
    };
    // Detached because the task ends only after the screen is left, and the test itself has to
    // operate the screen in the meantime.
    startDetached(track(openFilterScreenAndWait(&app->navigator, QColor(Qt::cyan)), outcome),
                  QStringLiteral("Filters from the roulette"));
    // Filled in by the wait below. While another page is current the cast gives null and the wait
    // goes on.
    ui::FilterSettingsScreen *screen = nullptr;
    ASSERT_TRUE(waitFor([&] {
        screen = qobject_cast<ui::FilterSettingsScreen *>(app->navigator.currentPage());
        return screen && screen->bodyKey() == QStringLiteral("list");
    }));
    screen->controller().setShowMe(QStringLiteral("Diverse"));
    // No save() is called here: going back has to store the change by itself.
    screen->goBack();
    ASSERT_TRUE(waitFor([&] { return *outcome; }));

    auto preferences = app->get<PreferencesService>();
    preferences->clearCache();
    const std::optional<UserPreferences> stored = finish(preferences->loadPreferences());
    ASSERT_TRUE(stored.has_value());
    // The screen's "Diverse" is stored under the short form "D", so the label is not what the
    // server returns.
    EXPECT_EQ(stored->gender, QStringLiteral("D"));
}

// Lets a second client act as ada's phone, removes it through the devices screen of the
// application, and then checks both sessions from the backend's side.
TEST_F(AccountListsAgainstLocalBackend, RevokingTheAccountsOtherDeviceEndsItsSession) {
    // Ada's phone signs in and is listed.
    ApiClientHooks hooks;
    // Gives this client a device id of its own; with the application's id the two would not be
    // told apart in the list.
    hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("ada-phone"); };
    ApiClient phone(std::make_shared<e2e::FixedTokenSession>(e2e::issueAccessToken(*server, ada)), hooks);
    // The 200 proves that the token works before the removal, so the 401 for the same request
    // further down can be put down to the revocation.
    ASSERT_EQ(finish(phone.get(QUrl(server->baseUrl() + QStringLiteral("/api/v1/devices")))).status, 200);

    auto screen = open<ui::DevicesScreen>(routes::kDevices);
    ASSERT_TRUE(screen);
    screen->setConfirm(confirmed);
    ASSERT_TRUE(waitFor([&] { return screen->cards().size() == 2; }));
    EXPECT_TRUE(screen->cards().front()->device().isCurrent) << "this device first";
    // The current device comes first, so the last of two cards is the phone. The id is still
    // asserted before the click, lest the test remove the wrong device.
    ui::DeviceCard *phoneCard = screen->cards().back();
    ASSERT_EQ(phoneCard->device().deviceId, QStringLiteral("ada-phone"));
    phoneCard->click();
    ASSERT_TRUE(waitFor([&] {
        // Until a toast is shown there is no message to read, hence the test of `toast` before it
        // is dereferenced.
        const auto &toast = screen->toasts()->current();
        return toast && toast->message == QStringLiteral("Device removed.");
    }));
    ASSERT_EQ(screen->cards().size(), 1);
    EXPECT_TRUE(screen->cards().front()->device().isCurrent);
    EXPECT_FALSE(backendHasDevice(ada, QStringLiteral("ada-phone")));
    EXPECT_EQ(finish(phone.get(QUrl(server->baseUrl() + QStringLiteral("/api/v1/devices")))).status, 401)
        << "the phone's session has ended";
    EXPECT_TRUE(backendHasDevice(ada, app->deviceId())) << "this device stays signed in";
}

// Removes the device the application itself runs on, which must end in a single sign-out, with the
// account's local secrets and its backend entry gone.
TEST_F(AccountListsAgainstLocalBackend, RemovingThisDeviceSignsOutOnceToTheLogin) {
    // Waits for the live connection first, so that the end of the session can be noticed there as
    // well as by the screen.
    ASSERT_TRUE(waitFor([&] { return server->broker().isOnline(ada); }));
    int logins = 0;
    // Counts pushes of the login route; the comparison adds 1 for a match and 0 for any other
    // route.
    QObject::connect(app->navigator.observer(), &ui::RouteObserver::didPush,
                     [&](const QString &route) { logins += route == QLatin1String("/login"); });
    auto screen = open<ui::DevicesScreen>(routes::kDevices);
    ASSERT_TRUE(screen);
    screen->setConfirm(confirmed);
    ASSERT_TRUE(waitFor([&] { return screen->cards().size() == 1; }));
    // Taken before the sign-out, so that the last check asks the backend for the id this device
    // had while signed in.
    const QString device = app->deviceId();
    screen->cards().front()->click();
    // The whole stack is compared: the login must stand alone, with no signed-in page left beneath
    // it to go back to.
    ASSERT_TRUE(waitFor([&] { return app->routes() == QStringList{"/login"}; }));
    screen.reset();
    // Whatever else noticed the ended session, one sign-out shows the login.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    // A repeated sign-out could leave the same final stack, so only the number of pushes tells one
    // from two.
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(app->get<AccountManager>()->activeAccountId().has_value());
    EXPECT_FALSE(app->hasSecureEntriesOf(ada)) << "its tokens and keys are gone";
    EXPECT_FALSE(backendHasDevice(ada, device));
}

// Blocks a peer through the service and unblocks it through the screen, so the list has to pick up
// a change it did not make itself.
TEST_F(AccountListsAgainstLocalBackend, BlockThenUnblockFromTheList) {
    e2e::Peer bo(*server, QStringLiteral("bo"));
    // Blocking goes by identity id, and the tile shows the nickname, so bo needs an identity
    // before he can be blocked.
    bo.createIdentity(QStringLiteral("Bo"), e2e::writePhoto(files(), QStringLiteral("bo.png"), Qt::blue));
    app->createIdentity(QStringLiteral("Ada"), e2e::writePhoto(files(), QStringLiteral("ada.png"), Qt::red));
    ASSERT_TRUE(finish(app->get<IdentityService>()->blockUser(bo.identityId())));

    auto screen = open<ui::BlockedUsersScreen>(routes::kBlockedUsers);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 1; }));
    EXPECT_EQ(screen->badgeText(), QStringLiteral("1"));
    EXPECT_EQ(screen->tiles().front()->user().nickname, QStringLiteral("Bo"));
    screen->tiles().front()->clickUnblock();
    ASSERT_TRUE(waitFor([&] { return screen->bodyKey() == QStringLiteral("empty"); }));
    screen.reset();

    // A newly built screen is empty too, so the unblock was more than a tile taken off the first
    // screen.
    auto reopened = open<ui::BlockedUsersScreen>(routes::kBlockedUsers);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(waitFor([&] { return reopened->bodyKey() == QStringLiteral("empty"); }));
}

} // namespace
} // namespace cv
