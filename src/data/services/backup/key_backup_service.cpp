/*
 * Backs up and restores the key bundle as a single named file in Drive's app-data space. Both
 * directions first obtain a client through _getAuthClient and then look the file up by name, since
 * no file id is remembered between calls. Restoring downloads the first match and decodes it, and
 * backing up overwrites that match or creates the file. Without a client, restoring raises
 * KeyBackupUnavailable while backing up returns false.
 */
#include "data/services/backup/key_backup_service.h"

#include "data/services/backup/key_backup_file.h"
#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {

// Gives "name = 'corvantis_e2e_key.json'". The name goes in unescaped, so it must not contain a
// single quote or a backslash.
QString backupQuery() { return QStringLiteral("name = '%1'").arg(QLatin1String(key_backup_file::kName)); }

const QString kListFields = QStringLiteral("files(id, name)");

} // namespace

KeyBackupService::KeyBackupService(std::shared_ptr<DesktopGoogleAuth> googleAuth, DriveSettings settings)
    : KeyBackupService(std::make_shared<DesktopDriveAuthorizer>(std::move(googleAuth)), std::move(settings)) {}

KeyBackupService::KeyBackupService(std::shared_ptr<DriveAuthorizer> authorizer, DriveSettings settings)
    : _authorizer(std::move(authorizer)), _settings(std::move(settings)) {}

QCoro::Task<std::shared_ptr<DriveFilesClient>> KeyBackupService::_getAuthClient() {
    // Members are copied before the first suspension, so nothing after it reads this object.
    auto authorizer = _authorizer;
    const DriveSettings settings = _settings;
    std::shared_ptr<GoogleApiClient> google;
    try {
        google = co_await authorizer->getAuthClient({QString::fromLatin1(kDriveAppDataScope)});
    } catch (...) {
        Logger::error(QStringLiteral("KeyBackup: Drive sign-in failed"), currentExceptionText());
    }
    // A sign-in that threw and one that gave no client end alike in nullptr, so callers have one
    // case to handle.
    if (!google) co_return std::shared_ptr<DriveFilesClient>();
    co_return std::make_shared<DriveFilesClient>(google, settings);
}

QCoro::Task<std::optional<QString>> KeyBackupService::_downloadBackupContent() {
    auto drive = co_await _getAuthClient();
    if (!drive) throw crypto::KeyBackupUnavailable("Drive auth client unavailable");
    QString failure;
    try {
        const QList<DriveFile> files =
            co_await drive->list(backupQuery(), QString::fromLatin1(kAppDataSpace), kListFields);
        // An empty answer to a successful lookup is the one way to report "no backup" here; a
        // failed lookup throws instead.
        if (files.isEmpty()) {
            Logger::debug(QStringLiteral("KeyBackup: No backup found on Drive"));
            co_return std::nullopt;
        }
        QByteArray content;
        try {
            content = co_await drive->downloadContent(files.first().id);
        } catch (const DriveUnexpectedResponse &) {
            throw crypto::KeyBackupUnavailable("Unexpected Drive response type");
        }
        co_return key_backup_file::decodeUtf8(content);
    } catch (const crypto::KeyBackupUnavailable &error) {
        // This handler must stay ahead of the catch-all, which would wrap the exception a second
        // time and prefix its text again.
        Logger::error(QStringLiteral("KeyBackup: Restore download failed"), QString::fromUtf8(error.what()));
        throw;
    } catch (...) {
        failure = currentExceptionText();
        Logger::error(QStringLiteral("KeyBackup: Restore download failed"), failure);
    }
    // Other failures, such as a timeout or a Drive error status, are raised again as
    // KeyBackupUnavailable, the type that tells key set-up a backup may still exist.
    throw crypto::KeyBackupUnavailable("Restore download failed: " + failure.toStdString());
}

QCoro::Task<std::optional<crypto::KeyBundle>> KeyBackupService::restoreBundle() {
    const std::optional<QString> content = co_await _downloadBackupContent();
    if (!content) co_return std::nullopt;
    // Decoding happens outside the download's try block, so InvalidKeyBackup for broken JSON
    // reaches the caller unchanged.
    std::optional<crypto::KeyBundle> bundle = key_backup_file::decode(*content);
    if (!bundle) {
        Logger::error(QStringLiteral("KeyBackup: backup is missing identity_priv or database_key fields"));
        co_return std::nullopt;
    }
    Logger::debug(QStringLiteral("KeyBackup: key bundle restored from Drive"));
    co_return bundle;
}

QCoro::Task<bool> KeyBackupService::_uploadBackupContent(QByteArray content) {
    auto drive = co_await _getAuthClient();
    if (!drive) co_return false;
    try {
        const QList<DriveFile> files =
            co_await drive->list(backupQuery(), QString::fromLatin1(kAppDataSpace), kListFields);
        // Drive allows several files with the same name, so creating without this lookup would add
        // a second backup. If the lookup itself fails, control goes to the catch and nothing is
        // uploaded.
        if (!files.isEmpty()) {
            co_await drive->updateContent(files.first().id, content, "application/json");
        } else {
            Json metadata = Json::object();
            metadata["name"] = key_backup_file::kName;
            metadata["parents"] = Json::array({kAppDataSpace});
            co_await drive->create(std::move(metadata), content, "application/json");
        }
        co_return true;
    } catch (...) {
        Logger::error(QStringLiteral("KeyBackup: Backup upload failed"), currentExceptionText());
    }
    co_return false;
}

QCoro::Task<bool> KeyBackupService::backupBundle(crypto::KeyBundle bundle) {
    const bool written = co_await _uploadBackupContent(key_backup_file::encode(bundle, DateTime::now()));
    if (written) Logger::debug(QStringLiteral("KeyBackup: key bundle backed up to Drive"));
    co_return written;
}

} // namespace cv
