/*
 * Checks how AccountManager keeps three things in step: the account list and active id in memory,
 * their copies in the preferences under "account_list" and "account_active", and the token of the
 * StorageScope it was given. activate() sets the active id, writes the preferences and moves the
 * scope last, while bootstrap() rebuilds memory and scope from what was stored. The tests
 * therefore compare memory, preferences and scope after a change, and play a restart by putting a
 * second manager on the same preferences.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/services/storage/account_manager.h"
#include "support/task_runner.h"
#include "util/encoding.h"

namespace cv {
namespace {

class AccountManagerTest : public ::testing::Test {
protected:
    // Held by the test as well as the manager, so the token the manager sets can be read here. It
    // is empty while no account is active.
    std::shared_ptr<StorageScope> _scope = std::make_shared<StorageScope>();
    std::shared_ptr<PreferencesStore> _prefs = PreferencesStore::inMemory();
    AccountManager _manager{_scope, _prefs};

    std::optional<QString> stored(const char *key) const { return _prefs->getString(key); }
};

TEST_F(AccountManagerTest, ScopeTokenIsTheStartOfTheLowerCaseIdsDigest) {
    const QString token = AccountManager::scopeTokenFor("User-42");
    // The id is put in lower case before hashing and the first 16 hex characters, 64 bits, are
    // kept. "User-42", "USER-42" and "user-42" therefore give one token.
    EXPECT_EQ(token, sha256Hex("user-42").left(16));
    EXPECT_EQ(token.size(), 16);
    EXPECT_EQ(AccountManager::scopeTokenFor("USER-42"), token);
    EXPECT_EQ(_manager.scopeFor("user-42").token(), token);
}

TEST_F(AccountManagerTest, ActivateAppendsOncePersistsAndMovesTheScope) {
    test::runTask(_manager.activate("a"));
    test::runTask(_manager.activate("b"));
    const QStringList handedOut = _manager.accounts();
    // Activating a known account makes it active again but leaves its place in the list, so the
    // order stays that of first activation.
    test::runTask(_manager.activate("a"));
    EXPECT_EQ(_manager.accounts(), (QStringList{"a", "b"}));
    EXPECT_EQ(handedOut, (QStringList{"a", "b"}));
    EXPECT_EQ(stored("account_list"), std::optional<QString>(R"(["a","b"])"));
    EXPECT_EQ(stored("account_active"), std::optional<QString>("a"));
    EXPECT_EQ(_manager.activeAccountId(), std::optional<QString>("a"));
    EXPECT_EQ(_scope->token(), AccountManager::scopeTokenFor("a"));
    EXPECT_EQ(_scope->token(), _manager.scopeFor("a").token());
}

TEST_F(AccountManagerTest, IdsDifferingOnlyInCaseShareAScopeButBothAreListed) {
    test::runTask(_manager.activate("Alice"));
    const QString token = _scope->token();
    // The list compares ids exactly while the token ignores case, so this adds a second entry
    // without moving the scope.
    test::runTask(_manager.activate("alice"));
    EXPECT_EQ(_scope->token(), token);
    EXPECT_EQ(_manager.accounts(), (QStringList{"Alice", "alice"}));
}

TEST_F(AccountManagerTest, DeactivateDropsTheActiveAccountAndClearsTheScope) {
    test::runTask(_manager.activate("a"));
    test::runTask(_manager.activate("b"));
    // This also takes the account off the list: "b" goes, "a" stays, and "a" does not become
    // active in its place.
    test::runTask(_manager.deactivate());
    EXPECT_EQ(_manager.accounts(), QStringList{"a"});
    EXPECT_EQ(_manager.activeAccountId(), std::nullopt);
    EXPECT_EQ(_scope->token(), "");
    EXPECT_EQ(stored("account_active"), std::nullopt);

    // A new manager and scope on the same preferences stand for a restart, showing that the stored
    // copies were changed and not just the memory.
    AccountManager restarted(std::make_shared<StorageScope>(), _prefs);
    test::runTask(restarted.bootstrap());
    EXPECT_EQ(restarted.activeAccountId(), std::nullopt);
    EXPECT_EQ(restarted.accounts(), QStringList{"a"});
}

TEST_F(AccountManagerTest, RemovingAnotherAccountKeepsTheActiveOneAndItsScope) {
    test::runTask(_manager.activate("a"));
    test::runTask(_manager.activate("b"));
    // The stored list is rewritten, but the active id and the scope must not move, because "b" is
    // still in use.
    test::runTask(_manager.removeFromList("a"));
    EXPECT_EQ(_manager.accounts(), QStringList{"b"});
    EXPECT_EQ(_manager.activeAccountId(), std::optional<QString>("b"));
    EXPECT_EQ(_scope->token(), AccountManager::scopeTokenFor("b"));
    EXPECT_EQ(stored("account_list"), std::optional<QString>(R"(["b"])"));
}

TEST_F(AccountManagerTest, RemovingTheActiveAccountLeavesNoneActive) {
    test::runTask(_manager.activate("a"));
    test::runTask(_manager.removeFromList("a"));
    EXPECT_TRUE(_manager.accounts().isEmpty());
    EXPECT_EQ(_manager.activeAccountId(), std::nullopt);
    EXPECT_EQ(_scope->token(), "");
    // The active id is removed from the preferences instead of being stored as an empty text,
    // while the empty list is stored as "[]".
    EXPECT_EQ(stored("account_active"), std::nullopt);
    EXPECT_EQ(stored("account_list"), std::optional<QString>("[]"));
}

TEST(AccountManagerFileTest, UnwritablePreferencesStillMoveTheScopeWithTheActiveAccount) {
    QTemporaryDir dir;
    QFile blocker(QDir(dir.path()).filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto prefs = test::runTask(PreferencesStore::open(QDir(dir.path()).filePath("blocker/preferences.json")));
    auto scope = std::make_shared<StorageScope>();
    AccountManager manager(scope, prefs);
    // The failed write does not surface as an exception, and the store still answers with the new
    // value from memory. The scope has to follow too, or it would disagree with the active account
    // for the rest of the run.
    test::runTask(manager.activate("a"));
    EXPECT_EQ(manager.activeAccountId(), std::optional<QString>("a"));
    EXPECT_EQ(scope->token(), AccountManager::scopeTokenFor("a"));
    EXPECT_EQ(prefs->getString("account_active"), std::optional<QString>("a"));
    test::runTask(manager.deactivate());
    EXPECT_EQ(scope->token(), "");
}

TEST(AccountManagerFileTest, ScopeMovesOnlyOnceTheWritesAreDone) {
    QTemporaryDir dir;
    auto prefs = test::runTask(PreferencesStore::open(QDir(dir.path()).filePath("preferences.json")));
    auto scope = std::make_shared<StorageScope>();
    AccountManager manager(scope, prefs);
    // The call runs up to its first wait before returning the task. By then the active id is set,
    // but the file writes are not finished.
    auto activation = manager.activate("a");
    EXPECT_EQ(manager.activeAccountId(), std::optional<QString>("a"));
    // Still empty, because a scope moved now would belong to an account that the stored
    // preferences may not name yet.
    EXPECT_EQ(scope->token(), "");
    test::runTask(std::move(activation));
    EXPECT_EQ(scope->token(), AccountManager::scopeTokenFor("a"));
    // Opening the path again shows what reached the file, not what the first store remembers.
    auto reopened = test::runTask(PreferencesStore::open(QDir(dir.path()).filePath("preferences.json")));
    EXPECT_EQ(reopened->getString("account_list"), std::optional<QString>(R"(["a"])"));
    EXPECT_EQ(reopened->getString("account_active"), std::optional<QString>("a"));
}

TEST_F(AccountManagerTest, BootstrapRestoresTheStoredState) {
    struct Case {
        const char *name;
        // Here nullopt leaves the key unset, which is a different case from storing an empty text.
        std::optional<QString> list;
        std::optional<QString> active;
        QStringList expectedAccounts;
        std::optional<QString> expectedActive;
    };
    // List and active id are restored independently: an unreadable list gives no accounts but
    // keeps active "a", and active "z" need not be listed. One wrong item spoils the whole list,
    // so ["a",1] gives no accounts instead of just "a".
    const Case cases[] = {
        {"Nothing stored", std::nullopt, std::nullopt, {}, std::nullopt},
        {"List and active", R"(["a","b"])", "b", {"a", "b"}, "b"},
        {"Active not in the list", R"(["a"])", "z", {"a"}, "z"},
        {"Empty active", R"(["a"])", "", {"a"}, std::nullopt},
        {"List not JSON", "garbage", "a", {}, "a"},
        {"List not of texts", R"(["a",1])", std::nullopt, {}, std::nullopt},
        {"List an object", R"({"a":"b"})", std::nullopt, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        // Each case gets its own store and scope, so keys stored by one cannot show up in the
        // next.
        auto prefs = PreferencesStore::inMemory();
        if (c.list) test::runTask(prefs->setString("account_list", *c.list));
        if (c.active) test::runTask(prefs->setString("account_active", *c.active));
        auto scope = std::make_shared<StorageScope>();
        AccountManager manager(scope, prefs);
        test::runTask(manager.bootstrap());
        EXPECT_EQ(manager.accounts(), c.expectedAccounts) << c.name;
        EXPECT_EQ(manager.activeAccountId(), c.expectedActive) << c.name;
        EXPECT_EQ(scope->token(), c.expectedActive ? AccountManager::scopeTokenFor(*c.expectedActive) : QString())
            << c.name;
    }
}

} // namespace
} // namespace cv
