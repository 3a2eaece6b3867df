/*
 * Checks that AccountSwitchService, resolved from the injector, acts on the storage services
 * registered there. The components share one StorageScope, which follows the active account, and
 * they write to in-memory stores that the tests read back directly. One test removes the inactive
 * account and compares what is left; the other runs the teardown hook before and after the service
 * is registered.
 */
#include <gtest/gtest.h>

#include "app/wiring/account_switch_wiring.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "platform/memory_secure_storage.h"
#include "support/task_runner.h"

namespace cv {
namespace {

// The storage services of the locator over memory stores, two accounts listed.
class AccountSwitchWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::resetForTests();
        injector().reset();
        injector().registerSingleton<PreferencesStore>(prefsStore);
        injector().registerSingleton<StorageScope>(scope);
        injector().registerSingleton<ScopedSecureStorage>(secure);
        injector().registerSingleton<ScopedPrefs>(std::make_shared<ScopedPrefs>(scope, prefsStore));
        injector().registerSingleton<AccountManager>(accounts);
        injector().registerSingleton<DeviceIdentity>(device);
        // The last activation wins: both accounts end up listed, with acc-a active.
        test::runTask(accounts->activate("acc-b"));
        test::runTask(accounts->activate("acc-a"));
    }
    void TearDown() override { injector().reset(); }

    void storeSecure(const QString &account, const QString &key, const QString &value) {
        // Writes to the backend under a full key. ScopedSecureStorage works in the shared scope,
        // that of the active account, and could not seed the inactive one.
        secureBackend->setEntry(accounts->scopeFor(account).key(key), value);
    }
    void storePreference(const QString &account, const QString &key, const QString &value) {
        test::runTask(prefsStore->setString(accounts->scopeFor(account).key(key), value));
    }

    // Declaration order matters: the stores and the scope are passed to the initialisers of the
    // members below.
    std::shared_ptr<PreferencesStore> prefsStore = PreferencesStore::inMemory();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    std::shared_ptr<platform::MemorySecureStorage> secureBackend = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<ScopedSecureStorage> secure = std::make_shared<ScopedSecureStorage>(scope, secureBackend);
    std::shared_ptr<AccountManager> accounts = std::make_shared<AccountManager>(scope, prefsStore);
    std::shared_ptr<DeviceIdentity> device = std::make_shared<DeviceIdentity>(secure);
};

TEST_F(AccountSwitchWiringTest, RemovingAnotherAccountReachesOnlyItsScope) {
    registerAccountSwitchService(injector());
    storeSecure("acc-a", "access_token", "a-token");
    storeSecure("acc-b", "access_token", "b-token");
    storeSecure("acc-b", "signing_key", "b-key");
    storePreference("acc-a", AccountSwitchService::kChatsCacheKey, "a-chats");
    storePreference("acc-b", AccountSwitchService::kChatsCacheKey, "b-chats");
    // This key carries no account scope, so removing an account must leave it alone.
    secureBackend->setEntry("device_id", "device-1");

    test::runTask(injector().get<AccountSwitchService>()->removeAccount("acc-b"));

    const StorageScope a = accounts->scopeFor("acc-a");
    const StorageScope b = accounts->scopeFor("acc-b");
    // Comparing the whole map also catches stray leftovers: of the four seeded entries, both of
    // acc-b are gone and two remain.
    EXPECT_EQ(secureBackend->entries(),
              (QMap<QString, QString>{{a.key("access_token"), "a-token"}, {"device_id", "device-1"}}));
    EXPECT_FALSE(prefsStore->getString(b.key(AccountSwitchService::kChatsCacheKey)).has_value());
    EXPECT_EQ(prefsStore->getString(a.key(AccountSwitchService::kChatsCacheKey)), QString("a-chats"));
    EXPECT_EQ(accounts->accounts(), QStringList{"acc-a"});
    EXPECT_EQ(accounts->activeAccountId(), QString("acc-a"));
    // The shared scope must not move when a different account is removed.
    EXPECT_EQ(scope->token(), a.token());
}

TEST_F(AccountSwitchWiringTest, TeardownHookSkipsWhatIsNotRegistered) {
    auto hook = accountTeardownHook(injector());
    EXPECT_NO_THROW(test::runTask(hook())); // no service registered yet

    secureBackend->setEntry("device_id", "device-1");
    // Fills the cache from the stored entry, so that its clearing by the hook can be seen below.
    EXPECT_EQ(test::runTask(device->ensure()), "device-1");
    int chatListResets = 0;
    AccountSwitchExtras extras;
    extras.resetChatList = [&chatListResets] {
        // The inner lambda captures nothing and takes the pointer as a parameter. Parameters are
        // copied into the coroutine frame, whereas captures would die with the temporary lambda.
        return [](int *resets) -> QCoro::Task<void> {
            ++*resets;
            co_return;
        }(&chatListResets);
    };
    registerAccountSwitchService(injector(), extras);
    // The hook made before the registration now finds the service and its extras, so it looks them
    // up when it runs.
    test::runTask(hook());
    EXPECT_EQ(chatListResets, 1);
    EXPECT_FALSE(device->cachedId().has_value());
    // Storage is not touched.
    EXPECT_EQ(secureBackend->entries().value("device_id"), "device-1");
    EXPECT_EQ(accounts->activeAccountId(), QString("acc-a"));
}

} // namespace
} // namespace cv
