/*
 * Creates, hands out and sweeps the per-process media folders. The folder name starts with the
 * process id, and the sweep reads that id back to decide whether the owner still runs. A single
 * static QTemporaryDir holds this process's folder, so repeated calls return the same path and its
 * destruction removes the folder.
 */
#include "ui/chatkit/widgets/chat_media_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>

#include "data/services/storage/instance_isolation.h"
#include "util/private_files.h"

namespace cv::ui {

namespace {

QString instanceMediaParent() {
    const std::optional<QString> support = applicationSupportFolder();
    return support ? QDir(*support).filePath(QStringLiteral("media")) : QString();
}

// Signal 0 delivers nothing and only probes the process. Any error but ESRCH, such as EPERM for
// another user's process, counts as running. Ids of 0 or below are excluded because kill would
// address process groups.
bool processRuns(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

std::unique_ptr<QTemporaryDir> &processFolder() {
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

} // namespace

std::unique_ptr<QTemporaryDir> makeChatMediaFolder(const QString &parent) {
    if (!private_files::ensureFolder(parent)) return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(
        QDir(parent).filePath(QStringLiteral("%1-XXXXXX").arg(QCoreApplication::applicationPid())));
    if (!folder->isValid()) return nullptr;
    return folder;
}

// A failed attempt leaves the pointer empty, so the next call tries again.
QString chatMediaFolder() {
    std::unique_ptr<QTemporaryDir> &folder = processFolder();
    if (!folder) {
        const QString parent = instanceMediaParent();
        if (parent.isEmpty()) {
            // This name carries no process id, and the sweep does not visit the temporary folder;
            // cleanup here rests on QTemporaryDir alone.
            auto fallback =
                std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("corvantis-media-XXXXXX")));
            if (fallback->isValid()) folder = std::move(fallback);
        } else {
            folder = makeChatMediaFolder(parent);
        }
    }
    return folder ? folder->path() : QString();
}

void sweepStaleChatMediaFolders(const QString &parent, const QString &keep) {
    const QFileInfo info(parent);
    // A linked parent is left alone, so the sweep cannot delete entries in a folder elsewhere.
    if (!info.isDir() || info.isSymLink()) return;
    const QFileInfoList entries =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (entry.absoluteFilePath() == QFileInfo(keep).absoluteFilePath()) continue;
        bool numeric = false;
        // "4711-ab12cd" yields 4711. A name without a leading number leaves numeric false, so that
        // entry is removed without a process check.
        const qint64 pid = entry.fileName().section(QLatin1Char('-'), 0, 0).toLongLong(&numeric);
        if (numeric && processRuns(pid)) continue;
        // Links and files are removed themselves, never what they point at.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
}

void sweepStaleChatMediaFolders() {
    const QString parent = instanceMediaParent();
    if (parent.isEmpty()) return;
    // Reads the holder directly rather than calling chatMediaFolder(), which would create a folder
    // just to sweep.
    const std::unique_ptr<QTemporaryDir> &folder = processFolder();
    sweepStaleChatMediaFolders(parent, folder ? folder->path() : QString());
}

} // namespace cv::ui
