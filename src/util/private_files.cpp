#include "util/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cv::private_files {

namespace {

// An existing folder is used only when it is a real folder of this user that
// nobody else can enter: a link or a foreign folder could hand its contents to
// someone else. Folders made by earlier releases followed the umask: narrowed.
bool isOwnFolder(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & 077) == 0) return true;
    return ::chmod(native.constData(), S_IRWXU) == 0;
}

} // namespace

bool ensureFolder(const QString &folder) {
    const QString target = QDir::cleanPath(QDir(folder).absolutePath());
    const QFileInfo info(target);
    if (info.isDir() || info.isSymLink()) return isOwnFolder(target);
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
        if (!QDir().mkdir(path, kOwnerOnlyFolder) && !isOwnFolder(path)) return false;
    }
    return true;
}

bool writeNewFile(const QString &path, const QByteArray &bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) break;
        written += step;
    }
    const bool closed = ::close(fd) == 0;
    if (written == bytes.size() && closed) return true;
    ::unlink(native.constData());
    return false;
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
