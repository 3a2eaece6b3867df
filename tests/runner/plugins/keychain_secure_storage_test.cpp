// Runs against the real Secret Service. The test command provides a D-Bus
// session with an unlocked gnome-keyring; without one, the keychain tests
// are skipped (and the unavailable path is checked instead).
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include "data/services/storage/device_identity.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "runner/plugins/keychain_secure_storage.h"
#include "support/task_runner.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv {
namespace {

using desktop::KeychainSecureStorage;
using platform::SecureStoreEntryDamaged;
using platform::SecureStoreUnavailable;

constexpr qint64 kTimeLimitMs = 20000;

template <typename T> T run(QCoro::Task<T> &&task) {
    return test::runTask(withTimeout(std::move(task), kTimeLimitMs, "Keychain operation timed out"));
}

// Pads the random number to eight hex digits: label "one" and 0x2f give "test-one-0000002f". The
// random part keeps runs on the same keyring from meeting each other's entries.
QString uniqueInstanceId(const char *label) {
    return QStringLiteral("test-%1-%2")
        .arg(QLatin1String(label))
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Raw keychain access, bypassing the backend under test.
QKeychain::Error rawJob(QKeychain::Job *job) {
    // The job would otherwise delete itself after finishing, and its error is still read below.
    // This function owns the job and deletes it, so callers must not touch it afterwards.
    job->setAutoDelete(false);
    // Without a secret service the job must end in an error and not store the value unprotected.
    job->setInsecureFallback(false);
    bool done = false;
    QObject::connect(job, &QKeychain::Job::finished, [&done] { done = true; });
    job->start();
    test::waitUntil([&done] { return done; }, kTimeLimitMs);
    const QKeychain::Error error = job->error();
    delete job;
    return error;
}

QKeychain::Error rawWrite(const QString &service, const QString &key, const QByteArray &data) {
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(key);
    job->setBinaryData(data);
    return rawJob(job);
}

QByteArray rawRead(const QString &service, const QString &key) {
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    QByteArray data;
    // Copied while the job is still alive, since rawJob deletes it before it returns. The handler
    // must be connected before rawJob starts the job.
    QObject::connect(job, &QKeychain::Job::finished, [&data, job] { data = job->binaryData(); });
    rawJob(job);
    return data;
}

QKeychain::Error rawDelete(const QString &service, const QString &key) {
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(key);
    return rawJob(job);
}

// Any error counts as absent, not only a missing entry.
bool rawExists(const QString &service, const QString &key) {
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(key);
    return rawJob(job) == QKeychain::NoError;
}

class KeychainSecureStorageTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite and tries a real write and remove. What goes
    // wrong is kept as text for the skip message instead of escaping, so the test of the
    // unavailable path can still run.
    static void SetUpTestSuite() {
        _availability = QString();
        KeychainSecureStorage probe;
        probe.useInstance(uniqueInstanceId("probe"));
        try {
            run(probe.write("probe", "1"));
            run(probe.remove("probe"));
            // Deleted raw, because the backend refuses to remove its own index.
            rawDelete(probe.serviceName(), KeychainSecureStorage::kIndexKey);
        } catch (const std::exception &e) {
            _availability = QString::fromStdString(e.what());
            // Tells a service that is absent from other trouble, such as a timeout, which the
            // unavailable test must not accept.
            _probeWasUnavailable = dynamic_cast<const SecureStoreUnavailable *>(&e) != nullptr;
        }
    }

    void SetUp() override {
        // An empty text means that the probe succeeded. When it failed, only the tests named for
        // the unavailable path go on.
        if (!_availability.isEmpty() && !isUnavailablePathTest()) {
            GTEST_SKIP() << "No unlocked Secret Service on the D-Bus session bus (run inside dbus-run-session "
                            "with an unlocked gnome-keyring): "
                         << _availability.toStdString();
        }
    }

    // Tries each remembered key in each store of the test. Errors are ignored, since a key may
    // have been removed already or never written to that store. Raw deletion also reaches entries
    // that the index no longer names.
    void TearDown() override {
        for (const auto &store : _stores) {
            for (const QString &key : _written)
                rawDelete(store->serviceName(), key);
            rawDelete(store->serviceName(), KeychainSecureStorage::kIndexKey);
        }
    }

    // Goes by the test's name without its suite, so a test for the unavailable path must begin
    // with "Unavailable" or it is skipped where it is needed.
    static bool isUnavailablePathTest() {
        return QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
            .startsWith(QLatin1String("Unavailable"));
    }

    // Each call gets a service name of its own and registers the store for cleaning up. The keys
    // written to it must be given to remember separately.
    std::shared_ptr<KeychainSecureStorage> store(const char *label) {
        auto created = std::make_shared<KeychainSecureStorage>();
        created->useInstance(uniqueInstanceId(label));
        _stores.push_back(created);
        return created;
    }

    // Keys the test may leave behind, removed by TearDown.
    void remember(std::initializer_list<QString> keys) {
        for (const QString &key : keys)
            _written << key;
    }

    // Static, because the probe runs before any fixture object exists and each test gets a new
    // one.
    static inline QString _availability;
    static inline bool _probeWasUnavailable = false;
    std::vector<std::shared_ptr<KeychainSecureStorage>> _stores;
    QStringList _written;
};

TEST_F(KeychainSecureStorageTest, WritesReadsListsAndRemovesEntries) {
    auto keychain = store("roundtrip");
    remember({"a", "b"});
    // Holds a two-byte and a four-byte UTF-8 character as well as quotes and braces, so a wrong
    // encoding or broken escaping would show.
    const QString text = QString::fromUtf8("t\xC3\xB6ken \xF0\x9F\x94\x91 {\"x\":1}");
    // An entry that does not exist reads as no value and is not an error.
    EXPECT_EQ(run(keychain->read("a")), std::nullopt);
    run(keychain->write("a", "first"));
    run(keychain->write("b", text));
    // The second write replaces the first; the full listing below would show a stale value.
    run(keychain->write("a", "second"));
    EXPECT_EQ(run(keychain->read("a")), std::optional<QString>("second"));
    EXPECT_EQ(run(keychain->read("b")), std::optional<QString>(text));
    const QMap<QString, QString> expected{{"a", "second"}, {"b", text}};
    EXPECT_EQ(run(keychain->readAll()), expected);

    run(keychain->remove("a"));
    // Removing what was never written does not raise.
    run(keychain->remove("never-written"));
    EXPECT_EQ(run(keychain->read("a")), std::nullopt);
    EXPECT_EQ(run(keychain->readAll()), (QMap<QString, QString>{{"b", text}}));
}

TEST_F(KeychainSecureStorageTest, IndexKeyIsReservedAndNeverListed) {
    auto keychain = store("index");
    remember({"k"});
    run(keychain->write("k", "v"));
    // The backend keeps its list of keys in the keychain itself, next to the entries.
    EXPECT_TRUE(rawExists(keychain->serviceName(), KeychainSecureStorage::kIndexKey));
    EXPECT_EQ(run(keychain->readAll()).keys(), QStringList{"k"});
    // A caller's value under this key would overwrite the list of keys, so both writing and
    // removing it are refused before they can do harm.
    EXPECT_THROW(run(keychain->write(KeychainSecureStorage::kIndexKey, "[]")), std::invalid_argument);
    EXPECT_THROW(run(keychain->remove(KeychainSecureStorage::kIndexKey)), std::invalid_argument);
}

TEST_F(KeychainSecureStorageTest, EntryMissingFromTheKeychainIsLeftOutOfTheListing) {
    auto keychain = store("stale");
    remember({"kept", "gone"});
    run(keychain->write("kept", "1"));
    run(keychain->write("gone", "2"));
    // Goes around the backend, so the index still names "gone" while the entry is missing. The
    // listing must check each named entry and not trust the index alone.
    ASSERT_EQ(rawDelete(keychain->serviceName(), "gone"), QKeychain::NoError);
    EXPECT_EQ(run(keychain->readAll()).keys(), QStringList{"kept"});
}

TEST_F(KeychainSecureStorageTest, InstancesKeepTheirEntriesApart) {
    auto first = store("one");
    auto second = store("two");
    remember({"device_id"});
    EXPECT_NE(first->serviceName(), second->serviceName());
    EXPECT_TRUE(first->serviceName().startsWith("Corvantis/test-one-"));

    auto scope = std::make_shared<StorageScope>();
    DeviceIdentity firstDevice(std::make_shared<ScopedSecureStorage>(scope, first));
    DeviceIdentity secondDevice(std::make_shared<ScopedSecureStorage>(scope, second));
    // The first ensure finds no id in the store, so it makes one and saves it under "device_id".
    const QString firstId = run(firstDevice.ensure());
    const QString secondId = run(secondDevice.ensure());
    EXPECT_NE(firstId, secondId);
    EXPECT_EQ(run(first->readAll()), (QMap<QString, QString>{{"device_id", firstId}}));
    EXPECT_EQ(run(second->readAll()), (QMap<QString, QString>{{"device_id", secondId}}));

    // A restarted instance finds its own id again.
    auto restarted = std::make_shared<KeychainSecureStorage>(first->serviceName());
    // This store is built from the full service name, without useInstance. The id lives in the
    // keychain and not in the object, so the new object finds it.
    DeviceIdentity restartedDevice(std::make_shared<ScopedSecureStorage>(scope, restarted));
    EXPECT_EQ(run(restartedDevice.ensure()), firstId);
}

TEST_F(KeychainSecureStorageTest, ScopeDeletionKeepsOtherAccountsAndTheDeviceId) {
    auto keychain = store("scopes");
    const QString a = "0123456789abcdef";
    const QString b = "fedcba9876543210";
    remember({"device_id", a + "_access_token", a + "_refresh_token", b + "_access_token"});
    // Account scope puts the account and an underscore before the key: "access_token" is stored as
    // "0123456789abcdef_access_token". An empty scope adds nothing.
    auto scope = std::make_shared<StorageScope>(a);
    ScopedSecureStorage storage(scope, keychain);
    // The scope given with the call overrides the storage's own, so this key is stored without a
    // prefix.
    run(storage.write("device_id", "dev", StorageScope()));
    run(storage.write("access_token", "a1"));
    run(storage.write("refresh_token", "a2"));
    run(storage.write("access_token", "b1", StorageScope(b)));

    // The prefix is taken off again and the unprefixed "device_id" is not counted in. The keys are
    // sorted because the test does not rely on their order.
    QStringList keys = run(storage.keysInScope());
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"access_token", "refresh_token"}));
    run(storage.deleteOwnScope());
    // Compared in the map's key order, where "device_id" comes before the key that starts with
    // "fedc".
    EXPECT_EQ(run(keychain->readAll()).keys(), (QStringList{"device_id", b + "_access_token"}));
}

TEST_F(KeychainSecureStorageTest, UndecodableEntryIsDamagedAndScopedReadRemovesIt) {
    auto keychain = store("damaged");
    remember({"device_id"});
    // Written through the backend first, so that the index names the key; the raw write then swaps
    // only the value.
    run(keychain->write("device_id", "placeholder"));
    // The byte 0xff cannot occur in UTF-8, so these three bytes have no reading as text.
    ASSERT_EQ(rawWrite(keychain->serviceName(), "device_id", QByteArray("\xff\xfe\x80", 3)), QKeychain::NoError);
    EXPECT_THROW(run(keychain->read("device_id")), SecureStoreEntryDamaged);
    // Still listed, so that a scope deletion can find it.
    EXPECT_TRUE(run(keychain->readAll()).contains("device_id"));

    ScopedSecureStorage storage(std::make_shared<StorageScope>(), keychain);
    // The scoped storage turns the damage into a missing value and deletes the entry, in the
    // keychain and in the index, so the next read does not meet it again.
    EXPECT_EQ(run(storage.read("device_id")), std::nullopt);
    EXPECT_FALSE(rawExists(keychain->serviceName(), "device_id"));
    EXPECT_TRUE(run(keychain->readAll()).isEmpty());
}

// A damaged index still names the entries it can: they stay listed, so that a
// logout deletes them, and every damaged copy is kept under a name of its own.
TEST_F(KeychainSecureStorageTest, DamagedIndexKeepsTheKeysItStillNamesAndEveryCopy) {
    auto keychain = store("damaged-index");
    const QString index = KeychainSecureStorage::kIndexKey;
    remember({"a", "b", "c", "d", index + ".damaged", index + ".damaged.2"});
    run(keychain->write("a", "1"));
    run(keychain->write("b", "2"));
    // Cut off inside the second name: "a" is complete and can be recovered, "b" has no closing
    // quote and cannot.
    const QByteArray cut = R"(["a","b)";
    ASSERT_EQ(rawWrite(keychain->serviceName(), index, cut), QKeychain::NoError);
    EXPECT_EQ(run(keychain->readAll()).keys(), (QStringList{"a"}));

    // Changing the index starts from what could be recovered, so the new list is a and c. The
    // damaged bytes are put aside first, since the rewrite replaces them.
    run(keychain->write("c", "3"));
    EXPECT_EQ(run(keychain->readAll()).keys(), (QStringList{"a", "c"}));
    EXPECT_EQ(rawRead(keychain->serviceName(), index + ".damaged"), cut);

    // The length is given because the second byte is zero and would end a plain C string. Of the
    // 11 bytes only "c" is a complete name: 7 is not a string and "d lacks its closing quote.
    const QByteArray garbage("\xff\x00[\"c\",7,\"d", 11);
    ASSERT_EQ(rawWrite(keychain->serviceName(), index, garbage), QKeychain::NoError);
    run(keychain->remove("c"));
    // The second copy gets the next free name; using the first name again would lose the earlier
    // bytes.
    EXPECT_EQ(rawRead(keychain->serviceName(), index + ".damaged"), cut);
    EXPECT_EQ(rawRead(keychain->serviceName(), index + ".damaged.2"), garbage);
    EXPECT_EQ(run(keychain->readAll()).keys(), QStringList{}) << "only c could be read, and it is removed";

    // What a logout lists to delete.
    ASSERT_EQ(rawWrite(keychain->serviceName(), index, R"(["a",)"), QKeychain::NoError);
    EXPECT_EQ(run(keychain->readAll()), (QMap<QString, QString>{{"a", "1"}}));
    // The names of the damaged copies are reserved just like the index key.
    EXPECT_THROW(run(keychain->write(index + ".damaged", "x")), std::invalid_argument);
}

TEST(KeychainWithoutInstanceTest, StoreIsUnavailableUntilTheInstanceIsKnown) {
    KeychainSecureStorage keychain;
    // No instance was set, so there is no service name to work under and each operation raises.
    // This needs no keychain, hence no fixture.
    EXPECT_THROW(test::runTask(keychain.read("k")), SecureStoreUnavailable);
    EXPECT_THROW(test::runTask(keychain.write("k", "v")), SecureStoreUnavailable);
    EXPECT_THROW(test::runTask(keychain.readAll()), SecureStoreUnavailable);
    EXPECT_EQ(KeychainSecureStorage::serviceNameFor("demo"), "Corvantis/demo");
}

TEST_F(KeychainSecureStorageTest, UnavailableSecretServiceIsReportedAsUnavailable) {
    // The reverse of the other tests: it runs only where the probe failed.
    if (_availability.isEmpty()) GTEST_SKIP() << "The Secret Service is available here";
    // A timeout or another error in the probe fails here, with its text shown.
    EXPECT_TRUE(_probeWasUnavailable) << _availability.toStdString();
    auto keychain = store("absent");
    EXPECT_THROW(run(keychain->write("k", "v")), SecureStoreUnavailable);
}

} // namespace
} // namespace cv
