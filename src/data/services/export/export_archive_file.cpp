/*
 * Writes the archive's bytes to a new file in a new private folder and hands back an object that
 * owns both. Until the last line the folder belongs to a local pointer, so a throw on the way
 * removes it with whatever it holds.
 */
#include "data/services/export/export_archive_file.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "data/services/storage/instance_isolation.h"

namespace cv {

std::unique_ptr<ExportArchiveFile> ExportArchiveFile::write(const AccountArchive &archive, const QString &instanceId,
                                                            const QString &temporaryFolder) {
    // A new folder made by mkdtemp (mode 0700), so no other user can read the
    // account's data or swap the file while it is shared.
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(temporaryFolder).filePath(QStringLiteral("corvantis-%1-export-XXXXXX").arg(instanceId)));
    if (!folder->isValid())
        throw std::runtime_error("Cannot create a folder for the archive: " + folder->errorString().toStdString());
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = folder->filePath(archive.fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("Cannot write the archive: " + file.errorString().toStdString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // A short write counts as a failure too, and flush() empties Qt's buffer here, where an error
    // can still be reported.
    const bool written = file.write(archive.bytes) == archive.bytes.size() && file.flush();
    file.close();
    if (!written) throw std::runtime_error("Cannot write the archive: " + file.errorString().toStdString());
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<ExportArchiveFile>(new ExportArchiveFile(std::move(folder), path));
}

std::unique_ptr<ExportArchiveFile> ExportArchiveFile::write(const AccountArchive &archive) {
    // Without instance paths the instance is "1" and the system's temporary folder is used.
    const InstancePaths *paths = instancePaths();
    return write(archive, paths ? paths->instanceId() : QStringLiteral("1"),
                 paths ? paths->temporaryFolder() : QDir::tempPath());
}

} // namespace cv
