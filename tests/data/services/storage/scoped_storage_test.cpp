/*
 * Exercises the layer that keeps accounts apart by prefixing keys with a token. Wrapper and test
 * share one StorageScope: changing its token redirects later calls, and a scope passed as an
 * argument replaces it for one call. The tests then look into the underlying store directly to see
 * which full key was touched. For secure storage the in-memory backend can also be held, made to
 * fail or marked as damaged, which brings out the call queue, the difference between a damaged
 * entry and an unavailable store, and the limits of bulk deletion.
 */
#include <gtest/gtest.h>

#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "platform/memory_secure_storage.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using platform::MemorySecureStorage;
using platform::SecureStoreUnavailable;

// The two tokens differ from the first character on, so a prefix match for one can never catch
// keys of the other.
const QString kTokenA = "0123456789abcdef";
const QString kTokenB = "fedcba9876543210";

TEST(StorageScopeTest, PrefixFollowsTheTokenAtEachCall) {
    StorageScope scope;
    // Without a token the prefix is fully empty, with no lone underscore, so unscoped keys are
    // stored under their plain names.
    EXPECT_EQ(scope.prefix(), "");
    EXPECT_EQ(scope.key("cr_chats_cache"), "cr_chats_cache");
    scope.setToken(kTokenA);
    EXPECT_EQ(scope.prefix(), kTokenA + "_");
    EXPECT_EQ(scope.key("cr_chats_cache"), kTokenA + "_cr_chats_cache");
}

class ScopedPrefsTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so the scope and the store must stand
    // before the wrapper that is made from them.
    std::shared_ptr<StorageScope> _scope = std::make_shared<StorageScope>();
    std::shared_ptr<PreferencesStore> _store = PreferencesStore::inMemory();
    ScopedPrefs _prefs{_scope, _store};
};

TEST_F(ScopedPrefsTest, ReadsAndWritesUnderTheScopedKey) {
    test::runTask(_store->setString("cr_chats_cache", "unscoped"));
    test::runTask(_store->setString(kTokenA + "_cr_chats_cache", "scoped"));
    EXPECT_EQ(_prefs.getString("cr_chats_cache"), std::optional<QString>("unscoped"));
    _scope->setToken(kTokenA);
    // The same wrapper now gives the other value, so the key is worked out at each call and not
    // when the wrapper is built.
    EXPECT_EQ(_prefs.getString("cr_chats_cache"), std::optional<QString>("scoped"));

    test::runTask(_prefs.setString("mascot_tour_seen", "true"));
    EXPECT_EQ(_store->getString(kTokenA + "_mascot_tour_seen"), std::optional<QString>("true"));
    EXPECT_EQ(_store->getString("mascot_tour_seen"), std::nullopt);
}

TEST_F(ScopedPrefsTest, RemoveUsesTheGivenScopeOrTheSharedOne) {
    test::runTask(_store->setString(kTokenA + "_k", "a"));
    test::runTask(_store->setString(kTokenB + "_k", "b"));
    _scope->setToken(kTokenA);
    // The explicit scope counts for this call only. The shared one stays on kTokenA, as the later
    // remove without a scope shows.
    test::runTask(_prefs.remove("k", StorageScope(kTokenB)));
    EXPECT_EQ(_store->getString(kTokenB + "_k"), std::nullopt);
    EXPECT_EQ(_store->getString(kTokenA + "_k"), std::optional<QString>("a"));
    test::runTask(_prefs.remove("k"));
    EXPECT_EQ(_store->getString(kTokenA + "_k"), std::nullopt);
}

class ScopedSecureStorageTest : public ::testing::Test {
protected:
    std::shared_ptr<StorageScope> _scope = std::make_shared<StorageScope>();
    std::shared_ptr<MemorySecureStorage> _backend = std::make_shared<MemorySecureStorage>();
    ScopedSecureStorage _storage{_scope, _backend};

    // Fills the backend directly, past the wrapper and its queue: one unscoped entry, two for
    // kTokenA and one for kTokenB, four in all.
    void seedTwoAccounts() {
        _backend->setEntry("device_id", "dev");
        _backend->setEntry(kTokenA + "_access_token", "a1");
        _backend->setEntry(kTokenA + "_ratchet_u_d", "a2");
        _backend->setEntry(kTokenB + "_access_token", "b1");
    }
};

TEST_F(ScopedSecureStorageTest, ReadWriteDeleteUseTheScopedKey) {
    _scope->setToken(kTokenA);
    test::runTask(_storage.write("access_token", "t"));
    EXPECT_EQ(_backend->entries().value(kTokenA + "_access_token"), "t");
    EXPECT_EQ(test::runTask(_storage.read("access_token")), std::optional<QString>("t"));
    // A default scope has no token, so this looks for plain "access_token", which was never
    // written.
    EXPECT_EQ(test::runTask(_storage.read("access_token", StorageScope())), std::nullopt);

    test::runTask(_storage.write("device_id", "dev", StorageScope()));
    EXPECT_EQ(_backend->entries().value("device_id"), "dev");

    test::runTask(_storage.deleteKey("access_token"));
    EXPECT_FALSE(_backend->entries().contains(kTokenA + "_access_token"));
    EXPECT_TRUE(_backend->entries().contains("device_id"));
}

TEST_F(ScopedSecureStorageTest, WriteQueuedBeforeATokenChangeLandsInTheOldScope) {
    _scope->setToken(kTokenA);
    // While the backend is held the write cannot finish, so the token changes with the operation
    // still under way.
    _backend->hold();
    auto write = _storage.write("access_token", "old-account");
    _scope->setToken(kTokenB);
    // If keys were built when an operation runs and not when it is called, the write would land
    // under kTokenB and this read would return "old-account".
    auto read = _storage.read("access_token");
    _backend->release();
    test::runTask(std::move(write));
    EXPECT_EQ(_backend->entries().value(kTokenA + "_access_token"), "old-account");
    EXPECT_FALSE(_backend->entries().contains(kTokenB + "_access_token"));
    EXPECT_EQ(test::runTask(std::move(read)), std::nullopt);
}

TEST_F(ScopedSecureStorageTest, OperationsRunOneAtATimeInCallOrderAndAFailureStaysWithItsCaller) {
    _backend->failNextRemovals(1);
    _backend->hold();
    auto first = _storage.deleteKey("a");
    auto second = _storage.read("missing");
    auto third = _storage.write("b", "2");
    // The count covers the running operation as well as the two that wait.
    EXPECT_EQ(_storage.pending(), 3);
    // Only the first operation has reached the store; the others wait their turn.
    EXPECT_EQ(_backend->removals() + _backend->reads() + _backend->writes(), 1);
    _backend->release();
    // The error reaches only the caller of the failed delete. The queue moves on, so the read and
    // the write behind it still complete.
    EXPECT_THROW(test::runTask(std::move(first)), SecureStoreUnavailable);
    EXPECT_EQ(test::runTask(std::move(second)), std::nullopt);
    test::runTask(std::move(third));
    EXPECT_EQ(_backend->log(), (QStringList{"remove:a", "read:missing", "write:b"}));
    EXPECT_EQ(_backend->entries().value("b"), "2");
    EXPECT_EQ(_storage.pending(), 0);
}

TEST_F(ScopedSecureStorageTest, DamagedEntryIsRemovedAndReadsAsNone) {
    _backend->setEntry("device_id", "garbage");
    _backend->markDamaged("device_id");
    // An entry that cannot be decoded looks the same to the caller as a missing one, and it is
    // removed so that it does not stay in the way.
    EXPECT_EQ(test::runTask(_storage.read("device_id")), std::nullopt);
    EXPECT_FALSE(_backend->entries().contains("device_id"));
}

TEST_F(ScopedSecureStorageTest, DamagedEntryWhoseRemovalFailsStillReadsAsNone) {
    _backend->setEntry("k", "garbage");
    _backend->markDamaged("k");
    // The clean-up after damage is a best effort: its own failure must not turn the read into an
    // error.
    _backend->failNextRemovals(1);
    EXPECT_EQ(test::runTask(_storage.read("k")), std::nullopt);
}

TEST_F(ScopedSecureStorageTest, UnavailableStoreIsAnErrorAndDeletesNothing) {
    seedTwoAccounts();
    const auto before = _backend->entries();
    _scope->setToken(kTokenA);
    _backend->setUnavailable(true);
    // Unlike damage, an unreachable store must not read as "no value", or a caller would take a
    // passing outage for a missing token.
    EXPECT_THROW(test::runTask(_storage.read("access_token")), SecureStoreUnavailable);
    EXPECT_THROW(test::runTask(_storage.write("access_token", "x")), SecureStoreUnavailable);
    EXPECT_THROW(test::runTask(_storage.keysInScope()), SecureStoreUnavailable);
    EXPECT_THROW(test::runTask(_storage.deleteOwnScope()), SecureStoreUnavailable);
    // No removal was even tried, so the outage did not set off the clean-up meant for damaged
    // entries.
    EXPECT_EQ(_backend->removals(), 0);
    _backend->setUnavailable(false);
    EXPECT_EQ(_backend->entries(), before);
}

TEST_F(ScopedSecureStorageTest, KeysInScopeAnswersOnlyTheActiveAccountsKeys) {
    seedTwoAccounts();
    _scope->setToken(kTokenA);
    QStringList keys = test::runTask(_storage.keysInScope());
    // Sorted because the listing order is not part of what is checked. The names come back without
    // the token prefix, ready to be passed to read or deleteKey.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"access_token", "ratchet_u_d"}));
}

TEST_F(ScopedSecureStorageTest, DeleteOwnScopeLeavesOtherScopesAndTheDeviceId) {
    seedTwoAccounts();
    _scope->setToken(kTokenA);
    test::runTask(_storage.deleteOwnScope());
    EXPECT_EQ(_backend->entries().keys(), (QStringList{"device_id", kTokenB + "_access_token"}));

    // Deletes the other account's keys while the shared scope still points to kTokenA.
    test::runTask(_storage.deleteOwnScope(StorageScope(kTokenB)));
    EXPECT_EQ(_backend->entries().keys(), QStringList{"device_id"});
}

TEST_F(ScopedSecureStorageTest, DeleteOwnScopeRefusesTheUnscopedScope) {
    seedTwoAccounts();
    // With no token the prefix is empty, and every key starts with an empty prefix, so the call
    // would wipe all accounts and the device id. It is refused instead.
    EXPECT_THROW(test::runTask(_storage.deleteOwnScope()), std::invalid_argument);
    _scope->setToken(kTokenA);
    // An explicit empty scope is refused as well, even though the shared scope has a token by now.
    EXPECT_THROW(test::runTask(_storage.deleteOwnScope(StorageScope())), std::invalid_argument);
    EXPECT_EQ(_backend->entries().size(), 4);
    // The refusal comes before the backend is asked for its keys.
    EXPECT_EQ(_backend->listings(), 0);
}

TEST_F(ScopedSecureStorageTest, DeleteOwnScopeTriesEveryKeyThenReportsAFailure) {
    seedTwoAccounts();
    _scope->setToken(kTokenA);
    _backend->failNextRemovals(1);
    EXPECT_THROW(test::runTask(_storage.deleteOwnScope()), SecureStoreUnavailable);
    // The first removal failed, the second went ahead.
    EXPECT_EQ(_backend->removals(), 2);
    // Of the two keys of kTokenA, the one whose removal failed is left. Calling deleteOwnScope
    // again finishes the job.
    EXPECT_EQ(test::runTask(_storage.keysInScope()).size(), 1);
    test::runTask(_storage.deleteOwnScope());
    EXPECT_TRUE(test::runTask(_storage.keysInScope()).isEmpty());
}

} // namespace
} // namespace cv
