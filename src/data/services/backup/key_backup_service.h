#pragma once
// Keeps the account's key bundle (identity key, database key, signal keys) in
// one file, "corvantis_e2e_key.json", in the application's private app-data
// folder of the user's Google Drive, and reads it back for key set-up on a new
// installation.
//
// Restoring tells "there is no backup" (nothing) apart from "a backup may
// exist but cannot be read" (KeyBackupUnavailable), so that key set-up never
// makes new keys that would replace a backup it merely could not reach.
// Backing up never raises. The file's content is never logged.

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/auth/desktop_google_auth.h"
#include "data/services/backup/drive_authorizer.h"
#include "data/services/backup/drive_files_client.h"
#include "data/services/backup/drive_settings.h"
#include "data/services/crypto/key_backup.h"

namespace cv {

class KeyBackupService : public crypto::KeyBackup {
public:
    static constexpr const char *kDriveAppDataScope = "https://www.googleapis.com/auth/drive.appdata";
    static constexpr const char *kAppDataSpace = "appDataFolder";

    explicit KeyBackupService(std::shared_ptr<DesktopGoogleAuth> googleAuth,
                              DriveSettings settings = DriveSettings::fromBuild());
    explicit KeyBackupService(std::shared_ptr<DriveAuthorizer> authorizer,
                              DriveSettings settings = DriveSettings::fromBuild());

    // The backed-up bundle; nothing when there is no backup or it lacks the
    // identity or database key. Raises KeyBackupUnavailable when the Drive
    // cannot be reached or read, InvalidKeyBackup for a file that is no
    // valid backup.
    QCoro::Task<std::optional<crypto::KeyBundle>> restoreBundle() override;
    // Writes the bundle over the existing backup file (or creates it);
    // whether it was written.
    QCoro::Task<bool> backupBundle(crypto::KeyBundle bundle) override;

private:
    // A Drive client for the app-data scope; nullptr when no credentials or
    // consent give one.
    QCoro::Task<std::shared_ptr<DriveFilesClient>> _getAuthClient();
    // The backup file's text; nothing when there is no file.
    QCoro::Task<std::optional<QString>> _downloadBackupContent();
    QCoro::Task<bool> _uploadBackupContent(QByteArray content);

    std::shared_ptr<DriveAuthorizer> _authorizer;
    DriveSettings _settings;
};

} // namespace cv
