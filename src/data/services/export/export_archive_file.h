#pragma once
// The export archive on disk for as long as the share sheet needs it: in a
// fresh folder below the temporary folder that only the user can open, named
// for the instance so isolated instances never meet, and removed with the
// file when the holder lets go.

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "data/services/export/account_export_service.h"

namespace cv {

class ExportArchiveFile {
public:
    // Writes `archive` under its file name into a new private folder
    // "corvantis-<instance>-export-XXXXXX" below `temporaryFolder`. Raises
    // when it cannot be written; nothing is left behind then.
    static std::unique_ptr<ExportArchiveFile> write(const AccountArchive &archive, const QString &instanceId,
                                                    const QString &temporaryFolder);
    // Same, for the installed instance in its temporary folder.
    static std::unique_ptr<ExportArchiveFile> write(const AccountArchive &archive);

    ~ExportArchiveFile() = default; // the folder goes with its contents
    ExportArchiveFile(const ExportArchiveFile &) = delete;
    ExportArchiveFile &operator=(const ExportArchiveFile &) = delete;

    const QString &path() const { return _path; }
    QString folder() const { return _folder->path(); }

private:
    ExportArchiveFile(std::unique_ptr<QTemporaryDir> folder, QString path)
        : _folder(std::move(folder)), _path(std::move(path)) {}

    std::unique_ptr<QTemporaryDir> _folder;
    QString _path;
};

} // namespace cv
