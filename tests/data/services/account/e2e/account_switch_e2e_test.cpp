#include <gtest/gtest.h>

#include <QDir>

#include "data/services/account/account_switch_service.h"
#include "data/services/auth/auth_service.h"
#include "data/services/auth/jwt.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/storage_scope.h"
#include "domain/models/chat_message.h"
#include "support/e2e/app_instance.h"

namespace cv {
namespace {

using e2e::accountBehind;
using e2e::finish;
using e2e::waitFor;

class AccountSwitchAgainstLocalBackend : public e2e::AppE2eTest {
protected:
    void SetUp() override {
        e2e::AppE2eTest::SetUp();
        if (HasFatalFailure()) return;
        QObject::connect(&server->broker(), &backend::StompBroker::sessionOpened,
                         [this](const QString &account) { opened << account; });
    }

    std::shared_ptr<AccountSwitchService> switcher() { return app->get<AccountSwitchService>(); }
    std::shared_ptr<WebSocketService> live() { return app->get<WebSocketService>(); }

    // The live connection is up as `account` alone: the broker holds one
    // session, of that account, and reaches this connection through that
    // account's user queues.
    void expectLiveAs(const QString &account, const QStringList &accounts) {
        EXPECT_TRUE(waitFor([&] { return server->broker().sessionCount() == 1 && liveSessionsOf(account) == 1; }))
            << "sessions: " << server->broker().sessionCount();
        for (const QString &other : accounts)
            if (other != account) EXPECT_EQ(liveSessionsOf(other), 0) << "a session of the account left";
        EXPECT_EQ(accountBehind(*server, *live(), accounts), account);
    }

    QStringList opened;
};

TEST_F(AccountSwitchAgainstLocalBackend, TokensStorageAndTheLiveConnectionFollowTheActiveAccount) {
    const QString ada = app->addAccount("ada@example.test");
    EXPECT_EQ(app->routes(), QStringList{"/onboarding"}) << "no identity yet";
    const Identity adaIdentity = app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
    const QString device = app->deviceId();
    expectLiveAs(ada, {ada});
    finish(app->get<ScopedPrefs>()->setString("e2e_note", "ada's"));

    // Adding a second account tears the first one down and boots the new one.
    const QString bob = app->addAccount("bob@example.test");
    ASSERT_NE(bob, ada);
    auto accounts = app->get<AccountManager>();
    EXPECT_EQ(accounts->accounts(), (QStringList{ada, bob}));
    EXPECT_EQ(accounts->activeAccountId(), bob);
    EXPECT_EQ(app->routes(), QStringList{"/onboarding"});
    expectLiveAs(bob, {ada, bob});
    EXPECT_EQ(app->get<StorageScope>()->token(), AccountManager::scopeTokenFor(bob));
    EXPECT_FALSE(app->get<ScopedPrefs>()->getString("e2e_note").has_value()) << "ada's preference under bob";
    finish(app->get<ScopedPrefs>()->setString("e2e_note", "bob's"));

    // Each account keeps its own session in its own scope; the REST client
    // and the key registration speak for the active one.
    const auto adaToken = app->secureEntry(ada, "access_token");
    const auto bobToken = app->secureEntry(bob, "access_token");
    ASSERT_TRUE(adaToken && bobToken);
    EXPECT_EQ(jwt::subject(*adaToken), ada);
    EXPECT_EQ(jwt::subject(*bobToken), bob);
    EXPECT_EQ(finish(app->get<AuthService>()->accessToken()), bobToken);
    EXPECT_FALSE(finish(app->get<IdentityService>()->getIdentity()).has_value()) << "bob has no identity";
    expectKeysSettled(ada);
    expectKeysSettled(bob);
    EXPECT_NE(app->secureEntry(ada, "e2e_public_key"), app->secureEntry(bob, "e2e_public_key"));

    // Back to the first account: its identity, its dashboard, its connection.
    finish(switcher()->switchTo(ada));
    EXPECT_EQ(accounts->activeAccountId(), ada);
    EXPECT_EQ(app->routes(), QStringList{"/dashboard"});
    ASSERT_TRUE(app->get<IdentityService>()->cachedIdentity().has_value());
    EXPECT_EQ(app->get<IdentityService>()->cachedIdentity()->id, adaIdentity.id);
    expectLiveAs(ada, {ada, bob});
    EXPECT_EQ(finish(app->get<AuthService>()->accessToken()), adaToken);
    EXPECT_EQ(app->get<ScopedPrefs>()->getString("e2e_note"), "ada's");

    // Switching to the active account changes nothing: no new session.
    const int sessionsOpened = int(opened.size());
    finish(switcher()->switchTo(ada));
    EXPECT_EQ(accountBehind(*server, *live(), {ada, bob}), ada);
    EXPECT_EQ(opened.size(), sessionsOpened);
    EXPECT_EQ(app->routes(), QStringList{"/dashboard"});

    // Removing the active account signs it out at the backend and boots the
    // one that is left.
    ASSERT_TRUE(backendHasDevice(ada, device) && backendHasDevice(bob, device));
    finish(switcher()->removeAccount(ada));
    EXPECT_FALSE(backendHasDevice(ada, device)) << "the removed account's device is still linked";
    EXPECT_TRUE(backendHasDevice(bob, device));
    EXPECT_EQ(accounts->accounts(), QStringList{bob});
    EXPECT_EQ(accounts->activeAccountId(), bob);
    EXPECT_EQ(app->routes(), QStringList{"/onboarding"});
    EXPECT_FALSE(app->hasSecureEntriesOf(ada));
    EXPECT_EQ(app->secureEntry(bob, "access_token"), bobToken);
    expectLiveAs(bob, {ada, bob});
    EXPECT_EQ(finish(app->get<AuthService>()->accessToken()), bobToken);
    EXPECT_EQ(app->get<ScopedPrefs>()->getString("e2e_note"), "bob's");
    expectKeysSettled(bob);
}

TEST_F(AccountSwitchAgainstLocalBackend, RemovingAnInactiveAccountDeletesItsDataAndLeavesTheActiveOneAlone) {
    const QString ada = app->addAccount("ada@example.test");
    // Ada's stored data: a history in her message store and her cached chat list.
    ChatMessage message;
    message.id = "m1";
    message.senderId = "someone";
    message.content = "hello";
    message.timestamp = DateTime::fromMs(clock->nowMs(), true);
    auto store = app->get<MessageStore>();
    finish(store->save("roulette_someone", {message.toJson()}));
    const QString adaStore = store->storeDir();
    ASSERT_TRUE(QDir(adaStore).exists());
    finish(app->get<ScopedPrefs>()->setString(AccountSwitchService::kChatsCacheKey, "[]"));

    const QString bob = app->addAccount("bob@example.test");
    expectLiveAs(bob, {ada, bob});
    const auto bobToken = app->secureEntry(bob, "access_token");
    const int sessionsOpened = int(opened.size());
    const QStringList routes = app->routes();

    finish(switcher()->removeAccount(ada));
    EXPECT_EQ(app->get<AccountManager>()->accounts(), QStringList{bob});
    EXPECT_EQ(app->get<AccountManager>()->activeAccountId(), bob);
    EXPECT_FALSE(app->hasSecureEntriesOf(ada));
    EXPECT_FALSE(QDir(adaStore).exists());
    const QString adaCacheKey = AccountManager::scopeTokenFor(ada) + "_" + AccountSwitchService::kChatsCacheKey;
    EXPECT_FALSE(app->get<PreferencesStore>()->getString(adaCacheKey).has_value());

    // Bob's session, screen and connection are untouched.
    EXPECT_EQ(app->secureEntry(bob, "access_token"), bobToken);
    EXPECT_EQ(app->routes(), routes);
    EXPECT_EQ(accountBehind(*server, *live(), {ada, bob}), bob);
    EXPECT_EQ(opened.size(), sessionsOpened) << "the live connection was rebuilt";
    expectKeysSettled(bob);
}

TEST_F(AccountSwitchAgainstLocalBackend, AnAccountAddedWhileThePreviousOneStillSynchronisesKeepsItsKeysApart) {
    // The first account's keys are usually still being registered and backed
    // up in the background when the second sign-in tears it down.
    const QString ada = app->addAccount("ada@example.test");
    const QString bob = app->addAccount("bob@example.test");
    expectKeysSettled(bob);
    finish(switcher()->switchTo(ada));
    expectKeysSettled(ada);
    expectKeysSettled(bob);
    EXPECT_NE(app->secureEntry(ada, "e2e_public_key"), app->secureEntry(bob, "e2e_public_key"));
    expectLiveAs(ada, {ada, bob});
}

TEST_F(AccountSwitchAgainstLocalBackend, SwitchingBackAfterTheTokenExpiredRenewsThatAccountsOwnSession) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    const Identity adaIdentity = app->createIdentity("Ada", e2e::writePhoto(files(), "ada.png", Qt::red));
    const QString bob = app->addAccount("bob@example.test");
    expectKeysSettled(bob);
    expectLiveAs(bob, {ada, bob});
    const auto adaRefreshToken = app->secureEntry(ada, "refresh_token");
    const auto bobRefreshToken = app->secureEntry(bob, "refresh_token");

    // Shortly before the tokens expire the live connection renews Bob's
    // session; Ada's token then expires unused.
    const qint64 lifetimeMs = server->context().options.accessTokenTtlSeconds * 1000;
    clock->advance(lifetimeMs - WebSocketService::kTokenRefreshLeadMs + 1);
    ASSERT_TRUE(waitFor([&] { return app->secureEntry(bob, "refresh_token") != bobRefreshToken; }));
    expectLiveAs(bob, {ada, bob});
    clock->advance(WebSocketService::kTokenRefreshLeadMs);
    const auto bobSession = app->secureEntry(bob, "refresh_token");

    // The boot renews Ada's session once, with her refresh token, into her
    // scope; Bob's stays as it was.
    finish(switcher()->switchTo(ada));
    EXPECT_EQ(app->routes(), QStringList{"/dashboard"});
    ASSERT_TRUE(app->get<IdentityService>()->cachedIdentity().has_value());
    EXPECT_EQ(app->get<IdentityService>()->cachedIdentity()->id, adaIdentity.id);
    expectLiveAs(ada, {ada, bob});
    EXPECT_NE(app->secureEntry(ada, "refresh_token"), adaRefreshToken);
    const auto adaToken = app->secureEntry(ada, "access_token");
    ASSERT_TRUE(adaToken.has_value());
    EXPECT_EQ(jwt::subject(*adaToken), ada);
    EXPECT_GT(AuthService::timeUntilExpiryMs(*adaToken).value_or(0), 60'000);
    EXPECT_EQ(app->secureEntry(bob, "refresh_token"), bobSession);
    EXPECT_EQ(app->get<AccountManager>()->accounts(), (QStringList{ada, bob})) << "a failed renewal signs out";
}

TEST_F(AccountSwitchAgainstLocalBackend, ARefreshStillRunningAtASwitchRenewsTheAccountItStartedFor) {
    const QString ada = app->addAccount("ada@example.test");
    expectKeysSettled(ada);
    const QString bob = app->addAccount("bob@example.test");
    expectKeysSettled(bob);
    finish(switcher()->switchTo(ada));
    expectKeysSettled(ada);
    const auto adaRefreshToken = app->secureEntry(ada, "refresh_token");
    const auto bobAccessToken = app->secureEntry(bob, "access_token");
    const auto bobRefreshToken = app->secureEntry(bob, "refresh_token");

    // Ada's refresh waits for the keychain until the switch has moved the
    // scope to Bob; its answer then arrives in Bob's time.
    app->secure->hold();
    auto refreshing = app->get<AuthService>()->refreshSessionOutcome();
    auto switching = switcher()->switchTo(bob);
    ASSERT_TRUE(waitFor([&] { return app->get<StorageScope>()->token() == AccountManager::scopeTokenFor(bob); }));
    app->secure->release();
    EXPECT_EQ(finish(std::move(refreshing)), RefreshOutcome::refreshed);
    finish(std::move(switching));

    // Bob keeps his own session; Ada's renewed one is stored for her.
    EXPECT_EQ(app->secureEntry(bob, "access_token"), bobAccessToken) << "Ada's tokens in Bob's scope";
    EXPECT_EQ(app->secureEntry(bob, "refresh_token"), bobRefreshToken);
    EXPECT_EQ(finish(app->get<AuthService>()->accessToken()), bobAccessToken);
    const auto adaToken = app->secureEntry(ada, "access_token");
    ASSERT_TRUE(adaToken.has_value());
    EXPECT_EQ(jwt::subject(*adaToken), ada);
    EXPECT_NE(app->secureEntry(ada, "refresh_token"), adaRefreshToken) << "Ada's renewed session was lost";
    expectLiveAs(bob, {ada, bob});

    // Back to Ada: her renewed session carries her, nobody was signed out.
    finish(switcher()->switchTo(ada));
    expectLiveAs(ada, {ada, bob});
    EXPECT_EQ(finish(app->get<AuthService>()->accessToken()), app->secureEntry(ada, "access_token"));
    EXPECT_EQ(app->get<AccountManager>()->accounts(), (QStringList{ada, bob}));
    EXPECT_TRUE(app->secureEntry(ada, "e2e_private_key").has_value());
}

} // namespace
} // namespace cv
