// The key backup against the local backend's Drive, with the cloud-drive
// credentials of a real consent: round trip, one file updated in place, the
// file that is no backup, the unreachable Drive, and device-key set-up on a
// new installation restoring the keys of the first one.

#include <QTcpServer>
#include <gtest/gtest.h>

#include "core/backend_server.h"
#include "data/services/auth/auth_test_support.h"
#include "data/services/backup/key_backup_file.h"
#include "data/services/backup/key_backup_service.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/device_keys.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using crypto::KeyBackupUnavailable;
using crypto::KeyBundle;
using test::runTask;

const QString kScope = QStringLiteral("https://www.googleapis.com/auth/drive.appdata");

// Keys are runs of one byte: seed 'a' gives a database key of 'a', an identity key of 'b' and a
// signing key of 'c'. Seeds 'a' and 'k' therefore share no key, and a mix-up of two bundles shows
// in the comparison.
KeyBundle bundleOf(char seed) {
    return KeyBundle{QByteArray(32, seed),
                     QByteArray(32, char(seed + 1)),
                     {{"signal_signing_priv", toBase64(QByteArray(32, char(seed + 2)))},
                      {"signal_otpk_map", QStringLiteral(R"({"42":"%1"})").arg(toBase64(QByteArray(32, seed)))}}};
}

// ASSERT_TRUE returns from this helper only; the calling test records the failure and carries on.
void expectSameBundle(const std::optional<KeyBundle> &actual, const KeyBundle &expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->databaseKey, expected.databaseKey);
    EXPECT_EQ(actual->identityPriv, expected.identityPriv);
    EXPECT_EQ(actual->signalKeys, expected.signalKeys);
}

// The backend's key endpoints, as far as device-key set-up needs them.
class AcceptingKeyServer : public crypto::KeyServer, public crypto::IdentityRegistrar {
public:
    QCoro::Task<void> putIdentityKey(Json) override { co_return; }
    QCoro::Task<void> putSignedPreKey(Json) override { co_return; }
    // Stays at zero even after postPreKeys, since this server stores nothing.
    QCoro::Task<std::optional<qint64>> preKeyCount() override { co_return std::optional<qint64>(0); }
    QCoro::Task<void> postPreKeys(Json) override { co_return; }
};

// Runs the real authorisation and backup classes against a backend started for each test. The
// service under test and the direct access in drive() use the same googleAuth, so both work on one
// account and one set of stored credentials.
class KeyBackupAgainstLocalBackend : public ::testing::Test {
protected:
    // The server starts first because the variables are filled from its base URL. If that
    // assertion fails, GoogleTest skips the test body but still runs TearDown, which copes with
    // variables that were never set.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        // Pointed at the stand-in through the settings, as in the local run.
        qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server.baseUrl() + "/oauth/authorize").toUtf8());
        qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server.baseUrl() + "/oauth/token").toUtf8());
        qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "local-client");
        qputenv("CORVANTIS_GOOGLE_DRIVE_URL", server.baseUrl().toUtf8());
        registry.registerPlugin(browser);
        platform::setPlugins(&registry);
        credentials->scope = QStringLiteral("acct");
        googleAuth = std::make_shared<DesktopGoogleAuth>(credentials);
        backup = std::make_shared<KeyBackupService>(googleAuth);
    }

    void TearDown() override {
        // The global pointer refers to the registry member, which is destroyed with the fixture
        // right after this, so it must be cleared here.
        platform::setPlugins(nullptr);
        for (const char *name : {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL",
                                 "CORVANTIS_GOOGLE_CLIENT_ID", "CORVANTIS_GOOGLE_DRIVE_URL"})
            qunsetenv(name);
    }

    // Direct access to the same app-data folder, to look at and plant files.
    std::shared_ptr<DriveFilesClient> drive() {
        auto google = runTask(googleAuth->getAuthClient({kScope}));
        EXPECT_TRUE(google);
        return std::make_shared<DriveFilesClient>(google, DriveSettings::fromBuild());
    }
    QList<DriveFile> backupFiles() {
        // Only the id is requested, so the other fields of the returned entries are not to be
        // relied on.
        return runTask(drive()->list(QStringLiteral("name = 'corvantis_e2e_key.json'"), "appDataFolder", "files(id)"));
    }
    QByteArray contentOf(const QString &id) { return runTask(drive()->downloadContent(id)); }

    // The same account's backup with the Drive out of reach (nothing listens there).
    std::shared_ptr<KeyBackupService> unreachableBackup() {
        // Listening on port 0 lets the system choose a free port. The number is read before close,
        // because a closed server reports port 0; afterwards a connection to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
        probe.close();
        // Shares the working googleAuth, so obtaining a client can still succeed and it is the
        // Drive requests that fail.
        return std::make_shared<KeyBackupService>(googleAuth, DriveSettings{closed});
    }

    backend::BackendServer server{backend::BackendOptions{}};
    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
    std::shared_ptr<test::ScopedMemoryKeyStore> credentials = std::make_shared<test::ScopedMemoryKeyStore>();
    std::shared_ptr<DesktopGoogleAuth> googleAuth;
    std::shared_ptr<KeyBackupService> backup;
    // The log buffer is shared by the whole process, so tests look only at lines from this index
    // on.
    int logStart = Logger::buffer().size();
};

TEST_F(KeyBackupAgainstLocalBackend, BacksUpAndRestoresThroughOneFileUpdatedInPlace) {
    // This first call triggers the consent. The browser count is checked again at the end, after
    // backups, restores and direct drive() calls, and must still be 1.
    EXPECT_FALSE(runTask(backup->restoreBundle()).has_value()) << "no backup yet";
    EXPECT_EQ(browser->launched.size(), 1) << "the Drive consent ran once";
    EXPECT_TRUE(credentials->value("desktop_gdrive_creds").has_value());

    const KeyBundle first = bundleOf('a');
    EXPECT_TRUE(runTask(backup->backupBundle(first)));
    const QList<DriveFile> created = backupFiles();
    ASSERT_EQ(created.size(), 1);
    const Json file = parseJson(contentOf(created[0].id));
    // Checks the order of the fields as well: in a sorted object database_key would come before
    // identity_priv.
    EXPECT_EQ(file.begin().key(), "identity_priv");
    EXPECT_EQ(file["signal_keys"]["signal_signing_priv"], first.signalKeys[0].second.toStdString());
    expectSameBundle(runTask(backup->restoreBundle()), first);

    const KeyBundle second = bundleOf('k');
    EXPECT_TRUE(runTask(backup->backupBundle(second)));
    const QList<DriveFile> after = backupFiles();
    ASSERT_EQ(after.size(), 1) << "the file is updated, not created again";
    // An equal id proves an update in place; deleting and recreating the file would also leave one
    // file, but with another id.
    EXPECT_EQ(after[0].id, created[0].id);
    expectSameBundle(runTask(backup->restoreBundle()), second);
    EXPECT_EQ(browser->launched.size(), 1) << "the stored credentials serve every later call";

    const QStringList lines = Logger::buffer().mid(logStart);
    EXPECT_EQ(lines.filter(" DEBUG] KeyBackup: key bundle backed up to Drive").size(), 2);
    for (const KeyBundle &bundle : {first, second})
        for (const QString &line : lines) {
            // Keys are searched for in their base64 form, the form in which they are written to
            // the file.
            EXPECT_FALSE(line.contains(toBase64(bundle.identityPriv))) << line.toStdString();
            EXPECT_FALSE(line.contains(toBase64(bundle.databaseKey))) << line.toStdString();
        }
}

TEST_F(KeyBackupAgainstLocalBackend, WithTwoFilesOfThatNameOnlyTheFirstListedIsUsed) {
    ASSERT_TRUE(runTask(backup->backupBundle(bundleOf('a'))));
    Json metadata = {{"name", "corvantis_e2e_key.json"}, {"parents", {"appDataFolder"}}};
    runTask(drive()->create(metadata, "second file", "application/json"));
    // The list is taken before the second backup, so files[1] keeps the id of the planted file for
    // the check at the end.
    const QList<DriveFile> files = backupFiles();
    ASSERT_EQ(files.size(), 2);

    ASSERT_TRUE(runTask(backup->backupBundle(bundleOf('k'))));
    // Restoring 'k' shows that backup and restore settle on the same one of the two files.
    expectSameBundle(runTask(backup->restoreBundle()), bundleOf('k'));
    EXPECT_EQ(backupFiles().size(), 2);
    EXPECT_EQ(contentOf(files[1].id), "second file") << "the second stays untouched";
}

TEST_F(KeyBackupAgainstLocalBackend, AFileThatIsNoBackupIsNeverTakenForNoBackup) {
    ASSERT_TRUE(runTask(backup->backupBundle(bundleOf('a'))));
    const QString id = backupFiles().value(0).id;
    enum class Outcome { unavailable, invalid, none };
    // Bytes that are not UTF-8 count as unavailable, and text that is not a JSON object as
    // invalid. An object without database_key is different: it raises nothing and gives an empty
    // result.
    const std::vector<std::tuple<const char *, QByteArray, Outcome>> cases = {
        {"not UTF-8", "{\"identity_priv\":\"\xfe\xff\"}", Outcome::unavailable},
        {"not JSON", "{\"identity_priv\":\"YWJj", Outcome::invalid},
        {"a JSON array", "[]", Outcome::invalid},
        {"no database_key", R"({"identity_priv":"YWJj"})", Outcome::none},
    };
    for (const auto &[name, content, expected] : cases) {
        SCOPED_TRACE(name);
        // Each case overwrites the same file, so the service finds it under the same name and only
        // the content differs.
        runTask(drive()->updateContent(id, content, "application/json"));
        // A normal return leaves this value in place; only the two handlers below change it.
        Outcome outcome = Outcome::none;
        try {
            EXPECT_FALSE(runTask(backup->restoreBundle()).has_value());
        } catch (const KeyBackupUnavailable &) {
            outcome = Outcome::unavailable;
        } catch (const InvalidKeyBackup &) {
            outcome = Outcome::invalid;
        }
        EXPECT_EQ(outcome, expected);
    }
    // Depends on the case without database_key being the last in the table, as the newest log line
    // is the one examined.
    EXPECT_TRUE(
        Logger::buffer().last().endsWith(" ERROR] KeyBackup: backup is missing identity_priv or database_key fields"));
}

TEST_F(KeyBackupAgainstLocalBackend, AnUnreachableDriveIsUnavailableAndTakesNoBackup) {
    ASSERT_TRUE(runTask(backup->backupBundle(bundleOf('a'))));
    auto offline = unreachableBackup();
    try {
        runTask(offline->restoreBundle());
        ADD_FAILURE() << "no failure";
    } catch (const KeyBackupUnavailable &error) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(error.message().rfind("Restore download failed: ", 0), 0u) << error.what();
    }
    // A failed backup is reported by the return value, whereas a failed restore throws.
    EXPECT_FALSE(runTask(offline->backupBundle(bundleOf('k'))));
    EXPECT_EQ(Logger::buffer().mid(logStart).filter(" ERROR] KeyBackup: Backup upload failed").size(), 1);
    // The reachable service still gives 'a', so the failed attempt with 'k' changed nothing.
    expectSameBundle(runTask(backup->restoreBundle()), bundleOf('a'));
}

// Adds whole installations to the fixture. Each has its own key store and key server, while the
// default backup service is shared, so keys can pass from one installation to another only through
// the Drive file.
class DeviceKeysWithDriveBackup : public KeyBackupAgainstLocalBackend {
protected:
    // One installation of the program: its own secure store, the same Drive.
    struct Installation {
        std::shared_ptr<crypto::MemoryKeyStore> store = std::make_shared<crypto::MemoryKeyStore>();
        std::shared_ptr<AcceptingKeyServer> server = std::make_shared<AcceptingKeyServer>();
        // Uses store and server, so it has to be declared after them: members are initialised in
        // declaration order.
        std::shared_ptr<crypto::LocalKeys> localKeys =
            std::make_shared<crypto::LocalKeys>(store, server, std::make_shared<SerialChain>());
        std::unique_ptr<crypto::DeviceKeys> keys;
    };
    std::unique_ptr<Installation> install(std::shared_ptr<KeyBackupService> drive = nullptr) {
        auto installation = std::make_unique<Installation>();
        // Without an argument the fixture's reachable service is used; a test passes another one
        // to cut an installation off from the Drive.
        installation->keys = std::make_unique<crypto::DeviceKeys>(
            installation->store, installation->server, drive ? drive : backup, installation->localKeys, nullptr);
        return installation;
    }
};

TEST_F(DeviceKeysWithDriveBackup, ANewInstallationRestoresTheKeysOfTheFirst) {
    auto first = install();
    runTask(first->keys->ensureLocalKeys());
    runTask(first->keys->synchronizeWithServer());

    auto second = install();
    // The second store starts empty, so equal entries mean that the keys were restored; newly
    // generated ones would differ.
    runTask(second->keys->ensureLocalKeys());
    for (const char *key : {"e2e_private_key", "e2e_public_key", "database_key", "signal_signing_priv",
                            "signal_spk_priv", "signal_otpk_map", "e2e_backup_fingerprint"})
        EXPECT_EQ(second->store->entries().value(key), first->store->entries().value(key)) << key;
    // Setting up the second installation must not add a backup file of its own.
    EXPECT_EQ(backupFiles().size(), 1);
}

TEST_F(DeviceKeysWithDriveBackup, ABackupThatCannotBeReadStopsKeySetUpWithoutNewKeys) {
    auto first = install();
    runTask(first->keys->ensureLocalKeys());
    // The file exists already at this point: ensureLocalKeys alone creates the backup, without
    // synchronizeWithServer.
    const QString id = backupFiles().value(0).id;

    // The first content is not valid UTF-8, the second is valid JSON but an array. They fail with
    // different exceptions, hence the check for any throw below.
    for (const QByteArray &damaged : {QByteArray("{\"identity_priv\":\xff}"), QByteArray("[]")}) {
        runTask(drive()->updateContent(id, damaged, "application/json"));
        auto fresh = install();
        EXPECT_ANY_THROW(runTask(fresh->keys->ensureLocalKeys()));
        // An empty store shows that the failure came before any key was saved; fresh keys would
        // lose touch with the ones in the backup.
        EXPECT_TRUE(fresh->store->entries().isEmpty());
        EXPECT_EQ(contentOf(id), damaged) << "no new backup over it";
    }
    // Counted before the offline installation runs, so nothing it logs enters the count: of the
    // two damaged files, one gives this line.
    EXPECT_EQ(Logger::buffer().mid(logStart).filter("EncryptionService: Drive restore failed").size(), 1)
        << "only the unreadable file is reported as such";

    auto offline = install(unreachableBackup());
    EXPECT_THROW(runTask(offline->keys->ensureLocalKeys()), KeyBackupUnavailable);
    EXPECT_TRUE(offline->store->entries().isEmpty());
}

} // namespace
} // namespace cv
