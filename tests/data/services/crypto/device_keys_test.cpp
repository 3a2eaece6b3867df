// Identity and database key set-up: one load for many callers, restore from
// the backup before registration, never new keys over a backup that cannot be
// read, registration and backup only when something changed, a restore cut
// short finished from the backup, and keys that stay with the account they
// were made for.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "data/services/crypto/crypto_error.h"
#include "data/services/crypto/device_keys.h"
#include "data/services/crypto/scoped_key_store.h"
#include "platform/memory_secure_storage.h"
#include "protocol_fixture.h"

namespace cv::crypto {
namespace {

using test::failureOf;
using test::runTask;

class FakeServer : public KeyServer, public IdentityRegistrar {
public:
    // The other calls finish without suspending, so a test that has to act in the middle of a
    // synchronisation does it during this pause.
    QCoro::Task<void> putIdentityKey(Json body) override {
        co_await delay(1); // lets concurrent callers meet inside one load
        if (failRegistration) throw std::runtime_error("offline");
        identityUploads.push_back(body);
    }
    QCoro::Task<void> putSignedPreKey(Json body) override {
        signedPreKeyUploads.push_back(body);
        co_return;
    }
    QCoro::Task<std::optional<qint64>> preKeyCount() override {
        std::optional<qint64> answer = count;
        co_return answer;
    }
    QCoro::Task<void> postPreKeys(Json body) override {
        preKeyUploads.push_back(body);
        co_return;
    }
    std::vector<Json> identityUploads, signedPreKeyUploads, preKeyUploads;
    // What preKeyCount answers. The tests below lower it to 2, which leads to a refill, and then
    // to 3, which does not.
    std::optional<qint64> count = 10;
    bool failRegistration = false;
};

// Keeps one bundle in memory. An empty stored means that no backup exists, while unavailable makes
// restoreBundle throw, and the key set-up must treat the two differently. restores is raised
// before that check, so a failed attempt counts as well.
class FakeBackup : public KeyBackup {
public:
    QCoro::Task<std::optional<KeyBundle>> restoreBundle() override {
        ++restores;
        if (unavailable) throw KeyBackupUnavailable("Drive not reachable");
        std::optional<KeyBundle> copy = stored;
        co_return copy;
    }
    QCoro::Task<bool> backupBundle(KeyBundle bundle) override {
        stored = bundle;
        ++backups;
        co_return true;
    }
    std::optional<KeyBundle> stored;
    bool unavailable = false;
    int restores = 0, backups = 0;
};

// The members are built in the order they are declared, and keys comes last because makeKeys reads
// the others. The scope's token names the current account; changing it redirects the whole stack
// to other entries without touching the stored ones.
struct DeviceKeysTest : ::testing::Test {
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>("acct1");
    std::shared_ptr<platform::MemorySecureStorage> backend = std::make_shared<platform::MemorySecureStorage>();
    // Names get the account as a prefix on their way to the backend: under acct1, database_key is
    // stored as acct1_database_key.
    std::shared_ptr<KeyStore> store =
        std::make_shared<ScopedKeyStore>(std::make_shared<ScopedSecureStorage>(scope, backend));
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<FakeBackup> backup = std::make_shared<FakeBackup>();
    std::shared_ptr<LocalKeys> localKeys = std::make_shared<LocalKeys>(store, server, std::make_shared<SerialChain>());
    std::unique_ptr<DeviceKeys> keys = makeKeys();

    // Stands for a program start over the same store, server and backup. localKeys is shared
    // rather than rebuilt, so what it holds in memory survives unless the test resets it too.
    std::unique_ptr<DeviceKeys> makeKeys() {
        return std::make_unique<DeviceKeys>(store, server, backup, localKeys, []() -> QCoro::Task<DeviceMetadata> {
            co_return DeviceMetadata{QString("PC"), QString("Windows 11"), std::nullopt, QString("1.0.0 (1)")};
        });
    }
    // Reads past the store under test, with the token in force at the call. An absent entry comes
    // back as an empty string, so tests that need the difference ask the backend with contains.
    QString entry(const QString &key) const { return backend->entries().value(scope->key(key)); }
};

TEST_F(DeviceKeysTest, ConcurrentCallersOnAFreshAccountShareOneNewIdentity) {
    // Every store access pauses, so the second caller arrives mid-load.
    store = std::make_shared<test::YieldingStore>(store);
    keys = makeKeys();
    // QCoro tasks run from the call up to their first suspension, so both callers are under way
    // before runTask waits for either.
    auto first = keys->getDatabaseKey();
    auto second = keys->getDatabaseKey();
    const QByteArray a = runTask(std::move(first)), b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(entry("database_key"), toBase64(a));
    ASSERT_EQ(server->identityUploads.size(), 1u);
    EXPECT_EQ(server->identityUploads[0], Json({{"public_key", entry("e2e_public_key").toStdString()},
                                                {"platform", "windows"},
                                                {"device_model", "PC"},
                                                {"os_name", "Windows 11"},
                                                {"app_version", "1.0.0 (1)"}}));
    EXPECT_EQ(backup->backups, 1);
    EXPECT_EQ(entry("e2e_backup_fingerprint"), DeviceKeys::bundleFingerprint(*backup->stored));

    // A restart loads the same keys and sends nothing.
    localKeys->reset();
    keys = makeKeys();
    EXPECT_EQ(runTask(keys->getDatabaseKey()), a);
    EXPECT_EQ(server->identityUploads.size(), 1u);
    EXPECT_EQ(backup->backups, 1);
}

TEST_F(DeviceKeysTest, MissingDatabaseKeyIsMadeAndBackedUp) {
    runTask(keys->ensureKeyPairExists());
    runTask(store->remove("database_key"));
    keys = makeKeys();
    const QByteArray key = runTask(keys->getDatabaseKey());
    EXPECT_EQ(entry("database_key"), toBase64(key));
    EXPECT_EQ(backup->backups, 2);
    EXPECT_EQ(backup->stored->databaseKey, key);
}

TEST_F(DeviceKeysTest, RestoresEverythingLocallyBeforeRegistering) {
    const X25519KeyPair identity = X25519::generateKeyPair();
    const KeyBundle bundle{QByteArray(32, 'D'),
                           identity.privateKey,
                           {{"signal_signing_priv", toBase64(QByteArray(32, 's'))},
                            {"signal_signing_pub", toBase64(Ed25519::keyPairFromSeed(QByteArray(32, 's')).publicKey)},
                            {"signal_spk_priv", toBase64(QByteArray(32, 'p'))},
                            {"signal_spk_pub", toBase64(X25519::keyPairFromPrivateKey(QByteArray(32, 'p')).publicKey)},
                            {"signal_otpk_map", "{\"5\":\"" + toBase64(QByteArray(32, 'o')) + "\"}"}}};
    backup->stored = bundle;
    server->failRegistration = true;
    EXPECT_EQ(failureOf([&] { runTask(keys->ensureLocalKeys()); }), "offline");
    // The registration failed, but every restored key is already stored.
    EXPECT_EQ(entry("e2e_public_key"), toBase64(identity.publicKey));
    EXPECT_EQ(entry("database_key"), toBase64(QByteArray(32, 'D')));
    EXPECT_EQ(entry("signal_otpk_map"), bundle.signalKeys[4].second);
    EXPECT_EQ(entry("e2e_backup_fingerprint"), DeviceKeys::bundleFingerprint(bundle));

    server->failRegistration = false;
    keys = makeKeys();
    runTask(keys->ensureLocalKeys());
    EXPECT_EQ(runTask(keys->getDatabaseKey()), QByteArray(32, 'D'));
    EXPECT_TRUE(server->signedPreKeyUploads.empty()); // the restored signed prekey is loaded
    EXPECT_EQ(backup->backups, 0);
    runTask(keys->synchronizeWithServer());
    EXPECT_EQ(server->identityUploads.size(), 1u);
    EXPECT_EQ(server->signedPreKeyUploads.size(), 1u);
    EXPECT_EQ(backup->backups, 0); // unchanged bundle: fingerprint matches
}

TEST_F(DeviceKeysTest, UnreadableBackupStopsWithoutNewKeys) {
    backup->unavailable = true;
    // An empty backup leads to new keys, as on the fresh account above. An unreadable one may
    // still hold the account's keys, and new ones would replace them, so nothing may be stored,
    // registered or backed up.
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), KeyBackupUnavailable);
    EXPECT_TRUE(backend->entries().isEmpty());
    EXPECT_TRUE(server->identityUploads.empty());
    EXPECT_EQ(backup->backups, 0);
    // The next attempt starts afresh.
    backup->unavailable = false;
    runTask(keys->ensureKeyPairExists());
    // The failed attempt counts as the first. The same DeviceKeys asked again, so it did not hold
    // on to the failure.
    EXPECT_EQ(backup->restores, 2);
    EXPECT_FALSE(entry("e2e_private_key").isEmpty());
}

TEST_F(DeviceKeysTest, FailedRegistrationKeepsTheNewKeys) {
    server->failRegistration = true;
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), std::runtime_error);
    const QString stored = entry("e2e_private_key");
    EXPECT_FALSE(stored.isEmpty());
    server->failRegistration = false;
    keys = makeKeys();
    runTask(keys->ensureKeyPairExists());
    EXPECT_EQ(entry("e2e_private_key"), stored);
    // An identity already in the store is loaded without being registered; the synchronisation
    // that follows makes up for the missed registration.
    EXPECT_TRUE(server->identityUploads.empty());
    runTask(keys->synchronizeWithServer());
    EXPECT_EQ(server->identityUploads.size(), 1u);
}

TEST_F(DeviceKeysTest, SynchronisationReplenishesAndBacksUpTheNewPreKeys) {
    runTask(keys->ensureLocalKeys());
    const int backupsBefore = backup->backups;
    server->count = 2;
    server->failRegistration = true; // logged, does not stop the rest
    runTask(keys->synchronizeWithServer());
    // Two prekeys left is few enough for a refill. The new private halves go into signal_otpk_map,
    // which is part of the bundle, so the fingerprint changes and one more backup is made.
    EXPECT_EQ(server->preKeyUploads.size(), 1u);
    EXPECT_EQ(backup->backups, backupsBefore + 1);
    EXPECT_EQ(parseJson(backup->stored->signalKeys.last().second.toUtf8()).size(), 10u);
    // With three left no refill happens, the bundle stays as it was, and so both counts stand
    // still.
    server->count = 3;
    runTask(keys->synchronizeWithServer());
    EXPECT_EQ(server->preKeyUploads.size(), 1u);
    EXPECT_EQ(backup->backups, backupsBefore + 1);
}

TEST_F(DeviceKeysTest, FingerprintIgnoresTheOrderOfTheKeyMaterial) {
    const KeyBundle a{QByteArray(32, 'd'), QByteArray(32, 'i'), {{"signal_spk_pub", "x"}, {"signal_otpk_map", "{}"}}};
    const KeyBundle b{QByteArray(32, 'd'), QByteArray(32, 'i'), {{"signal_otpk_map", "{}"}, {"signal_spk_pub", "x"}}};
    EXPECT_EQ(DeviceKeys::bundleFingerprint(a), DeviceKeys::bundleFingerprint(b));
    // The hashed text is the identity private key, then the database key, both in base64, then the
    // other entries as name=value, joined by "|". KeyBundle takes the first two the other way
    // round. The entries are put in name order, so signal_otpk_map precedes signal_spk_pub
    // whichever came first in the bundle.
    EXPECT_EQ(DeviceKeys::bundleFingerprint(a),
              sha256Hex((toBase64(QByteArray(32, 'i')) + "|" + toBase64(QByteArray(32, 'd')) +
                         "|signal_otpk_map={}|signal_spk_pub=x")
                            .toUtf8()));
    EXPECT_EQ(DeviceKeys::bundleFingerprint(a).size(), 64);
}

TEST_F(DeviceKeysTest, ResetThenAnotherAccountGivesThatAccountsKey) {
    const QByteArray first = runTask(keys->getDatabaseKey());
    // The reset drops acct1's keys from memory. With the token changed afterwards, the next call
    // has to look among acct2's entries, finds none and makes a new key.
    keys->reset();
    scope->setToken("acct2");
    backup->stored.reset(); // the other account's drive holds no backup
    const QByteArray second = runTask(keys->getDatabaseKey());
    EXPECT_NE(first, second);
    keys->reset();
    scope->setToken("acct1");
    // By now the backup holds acct2's bundle, so this key can only come from the entries acct1
    // left in the backend.
    EXPECT_EQ(runTask(keys->getDatabaseKey()), first);
}

TEST_F(DeviceKeysTest, ASynchronisationInterruptedByAResetLeavesTheNextAccountAlone) {
    runTask(keys->ensureLocalKeys());
    const int backupsBefore = backup->backups;
    // A count of 2 led to a refill and a backup in the earlier test, so their absence here shows
    // that the synchronisation stopped.
    server->count = 2;
    // The synchronisation waits inside the registration while the account is
    // switched: the store now answers for the other account.
    auto sync = keys->synchronizeWithServer();
    keys->reset();
    scope->setToken("acct2");
    runTask(std::move(sync));
    EXPECT_TRUE(server->preKeyUploads.empty()) << "prekeys uploaded in the other account's name";
    EXPECT_FALSE(backend->entries().contains(scope->key("signal_otpk_map")))
        << "prekeys written into the other account's scope";
    EXPECT_EQ(backup->backups, backupsBefore);
}

// A keychain that refuses one entry's write (as if the process died just
// before it), and that lets a test act just before an entry is written.
class EntryFaultStorage : public platform::MemorySecureStorage {
public:
    // Entry name without the account prefix: e2e_private_key refuses acct1_e2e_private_key and the
    // same entry of any other account. Empty refuses nothing.
    QString refusedEntry;
    std::function<void(const QString &fullKey)> beforeWrite;

    // The account prefix is already part of the key here, so a scope switch made in beforeWrite
    // cannot redirect this write. The hook runs before the refusal is checked and before the value
    // is stored.
    QCoro::Task<void> write(QString key, QString value) override {
        if (beforeWrite) beforeWrite(key);
        if (!refusedEntry.isEmpty() && key.endsWith("_" + refusedEntry))
            throw platform::SecureStoreUnavailable("write refused");
        return MemorySecureStorage::write(key, value);
    }
};

struct DeviceKeysEntryFaults : DeviceKeysTest {
    std::shared_ptr<EntryFaultStorage> faults = std::make_shared<EntryFaultStorage>();
    std::shared_ptr<ScopedSecureStorage> secure = std::make_shared<ScopedSecureStorage>(scope, faults);

    // The base class has already built its stack over a plain backend. Each layer holds the one
    // before it, so store, localKeys and keys are rebuilt in this order, and backend is replaced
    // so that entry reads the same storage.
    DeviceKeysEntryFaults() {
        backend = faults;
        store = std::make_shared<ScopedKeyStore>(secure);
        localKeys = std::make_shared<LocalKeys>(store, server, std::make_shared<SerialChain>());
        keys = makeKeys();
    }
    std::optional<QString> entryOf(const QString &account, const QString &key) const {
        const auto all = faults->entries();
        const QString full = StorageScope(account).key(key);
        return all.contains(full) ? std::optional<QString>(all.value(full)) : std::nullopt;
    }
};

TEST_F(DeviceKeysEntryFaults, KeysMadeForAnAccountLeftMidSetUpStayWithThatAccount) {
    // The switch comes between the identity key's two entries.
    faults->beforeWrite = [this](const QString &key) {
        // The token check lets the switch happen once: afterwards the scope says acct2 and the
        // hook does nothing.
        if (key == "acct1_e2e_public_key" && scope->token() == "acct1") {
            keys->reset();
            scope->setToken("acct2");
        }
    };
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), CryptoError);
    // Writes still to come at the switch have to follow the account the keys were made for, so
    // acct1 ends with a full set and acct2 with nothing.
    for (const QString &name : {"e2e_private_key", "e2e_public_key", "database_key"}) {
        EXPECT_TRUE(entryOf("acct1", name).has_value())
            << qPrintable(name) << " missing for the account it was made for";
        EXPECT_FALSE(entryOf("acct2", name).has_value()) << qPrintable(name) << " written into the next account";
    }
    EXPECT_TRUE(server->identityUploads.empty()) << "registered in the next account's name";
    EXPECT_EQ(backup->backups, 0);

    // The first account, back again, loads the keys made for it.
    faults->beforeWrite = nullptr;
    keys->reset();
    scope->setToken("acct1");
    EXPECT_EQ(toBase64(runTask(keys->getDatabaseKey())), *entryOf("acct1", "database_key"));
    // Only the first set-up asked the backup; the return found a complete set in the store.
    EXPECT_EQ(backup->restores, 1);
}

TEST_F(DeviceKeysEntryFaults, SigningKeysMadeForAnAccountLeftMidSetUpStayWithThatAccount) {
    // The identity and database key exist before the hook is set, so ensureLocalKeys has only the
    // signal keys left to make.
    runTask(keys->ensureKeyPairExists());
    faults->beforeWrite = [this](const QString &key) {
        if (key == "acct1_signal_signing_pub" && scope->token() == "acct1") {
            keys->reset();
            scope->setToken("acct2");
        }
    };
    EXPECT_THROW(runTask(keys->ensureLocalKeys()), CryptoError);
    EXPECT_TRUE(entryOf("acct1", "signal_signing_priv").has_value());
    EXPECT_TRUE(entryOf("acct1", "signal_signing_pub").has_value());
    EXPECT_TRUE(faults->entries().keys().filter(QRegularExpression("^acct2_")).isEmpty())
        << "keys written into the next account";
    // The store is not the only place to check: localKeys is shared across the switch and must not
    // keep acct1's pair in memory.
    EXPECT_FALSE(localKeys->signingKeyPair().has_value()) << "the left account's key held for the next one";
    EXPECT_TRUE(server->signedPreKeyUploads.empty());
}

TEST_F(DeviceKeysEntryFaults, ARestoreForAnAccountLeftMidWayIsFinishedForThatAccount) {
    const X25519KeyPair identity = X25519::generateKeyPair();
    backup->stored = KeyBundle{QByteArray(32, 'D'), identity.privateKey, {{"signal_spk_priv", "spk"}}};
    faults->beforeWrite = [this](const QString &key) {
        if (key == "acct1_signal_spk_priv" && scope->token() == "acct1") {
            keys->reset();
            scope->setToken("acct2");
        }
    };
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), CryptoError);
    EXPECT_EQ(entryOf("acct1", "database_key"), toBase64(QByteArray(32, 'D')));
    EXPECT_EQ(entryOf("acct1", "e2e_private_key"), toBase64(identity.privateKey));
    // The pending marker is gone for acct1, so the restore counts as complete there although the
    // account was left in the middle of it.
    EXPECT_FALSE(entryOf("acct1", "e2e_restore_pending").has_value());
    EXPECT_TRUE(faults->entries().keys().filter(QRegularExpression("^acct2_")).isEmpty())
        << "restored keys written into the next account";
}

// A restore cut short at any of its writes: the next set-up finishes it from
// the backup, with the backed-up database key, and leaves the backup alone.
class InterruptedRestore : public DeviceKeysEntryFaults, public ::testing::WithParamInterface<const char *> {};

TEST_P(InterruptedRestore, IsFinishedFromTheBackupNeverWithANewDatabaseKey) {
    const X25519KeyPair identity = X25519::generateKeyPair();
    const KeyBundle bundle{QByteArray(32, 'D'), identity.privateKey, {{"signal_spk_priv", "spk"}}};
    backup->stored = bundle;
    faults->refusedEntry = GetParam();
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), platform::SecureStoreUnavailable);

    faults->refusedEntry.clear();
    keys = makeKeys();
    EXPECT_EQ(runTask(keys->getDatabaseKey()), QByteArray(32, 'D'));
    EXPECT_EQ(runTask(keys->identityKeyPair()).privateKey, identity.privateKey);
    EXPECT_EQ(entry("signal_spk_priv"), "spk");
    EXPECT_FALSE(backend->entries().contains(scope->key("e2e_restore_pending")));
    EXPECT_EQ(backup->backups, 0) << "the backup was replaced";
    EXPECT_EQ(backup->stored->databaseKey, QByteArray(32, 'D'));
}

// The database key, this bundle's single signal entry and the two halves of the identity: each
// gives a run of its own in which that write is refused.
INSTANTIATE_TEST_SUITE_P(AtEachWrite, InterruptedRestore,
                         ::testing::Values("database_key", "signal_spk_priv", "e2e_public_key", "e2e_private_key"));

TEST_F(DeviceKeysEntryFaults, AnInterruptedRestoreWithoutItsBackupMakesNoNewKeys) {
    backup->stored = KeyBundle{QByteArray(32, 'D'), X25519::generateKeyPair().privateKey, {}};
    faults->refusedEntry = "e2e_private_key";
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), platform::SecureStoreUnavailable);
    faults->refusedEntry.clear();
    // For a fresh account an empty backup means new keys. Here a restore had begun, so the same
    // answer must end in an error, and the database key already restored must stay as it is.
    backup->stored.reset();
    keys = makeKeys();
    EXPECT_THROW(runTask(keys->ensureKeyPairExists()), CryptoError);
    EXPECT_EQ(entry("database_key"), toBase64(QByteArray(32, 'D')));
    EXPECT_EQ(backup->backups, 0);
}

TEST_F(DeviceKeysEntryFaults, ARestoredBackupWritesOnlyTheExportedEntries) {
    backup->stored = KeyBundle{QByteArray(32, 'D'),
                               X25519::generateKeyPair().privateKey,
                               {{"signal_spk_priv", "spk"}, {"access_token", "forged"}, {"ratchet_x_d1", "forged"}}};
    // Of the three names in the bundle only signal_spk_priv is one that a backup exports. The
    // other two are left out, and the restore still succeeds.
    runTask(keys->ensureKeyPairExists());
    EXPECT_EQ(entry("signal_spk_priv"), "spk");
    EXPECT_FALSE(backend->entries().contains(scope->key("access_token")));
    EXPECT_FALSE(backend->entries().contains(scope->key("ratchet_x_d1")));
}

} // namespace
} // namespace cv::crypto
