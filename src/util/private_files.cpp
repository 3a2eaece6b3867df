#include "util/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace cv::private_files {

bool ensureFolder(const QString &folder) {
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(target);
    if (info.isDir()) {
        // Folders made by earlier releases followed the umask.
        if (info.permissions() & kGroupAndOthers) QFile::setPermissions(target, kOwnerOnlyFolder);
        return true;
    }
    if (info.exists()) return false;
    // Walk up to the first folder that exists, then create downwards so that
    // every new folder is owner-only from its first moment.
    QStringList missing;
    QString current = target;
    while (!QFileInfo(current).exists()) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current) return false;
        current = parent;
    }
    if (!QFileInfo(current).isDir()) return false;
    for (const QString &path : missing) {
        if (!QDir().mkdir(path, kOwnerOnlyFolder) && !QFileInfo(path).isDir()) return false;
    }
    return true;
}

QString damagedCopyName(const QString &base, int number) {
    const QString first = base + QStringLiteral(".damaged");
    return number <= 1 ? first : first + QLatin1Char('.') + QString::number(number);
}

QString damagedCopyName(const QString &base, const std::function<bool(const QString &)> &taken) {
    for (int number = 1;; ++number) {
        const QString candidate = damagedCopyName(base, number);
        if (!taken(candidate)) return candidate;
    }
}

std::optional<QString> moveAside(const QString &path) {
    const QString aside = damagedCopyName(path, [](const QString &name) { return QFileInfo::exists(name); });
    if (!QFile::rename(path, aside)) return std::nullopt;
    return aside;
}

} // namespace cv::private_files
