/*
 * Shares a file by asking for a target in a non-blocking dialog and then copying the bytes there.
 * shareFile suspends on a Deferred that is resolved by a selection or by the dialog's destruction,
 * whichever comes first, and resumes to copy or to report a dismissal. A failure in saveCopy
 * leaves the coroutine as an exception for whoever awaits it.
 */
#include "runner/plugins/save_dialog_share.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#include "util/deferred.h"
#include "util/private_files.h"

namespace cv::runner {

QString SaveDialogShare::startFolder(const QString &downloads, const QString &home) {
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : home;
}

void SaveDialogShare::saveCopy(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the file to share.");
    // The whole content is in memory before the target is touched, so choosing the source itself
    // still works: its bytes are held when the old entry is removed.
    const QByteArray bytes = in.readAll();
    in.close();
    const QFileInfo existing(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
    if ((existing.exists() || existing.isSymLink()) && !QFile::remove(target))
        throw std::runtime_error("Cannot replace the chosen file.");
    if (!private_files::writeNewFile(target, bytes)) throw std::runtime_error("Cannot save the file.");
}

QCoro::Task<platform::ShareResult> SaveDialogShare::shareFile(QString path, QString mimeType, QString subject) {
    const QString name = QFileInfo(path).fileName();
    const QString folder =
        startFolder(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), QDir::homePath());
    auto *dialog = new QFileDialog(_window, subject, QDir(folder).filePath(name));
    // Closing deletes the dialog, and that deletion is what resolves a cancelled request; without
    // it the coroutine would stay suspended.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (mimeType == QLatin1String("application/zip")) dialog->setNameFilter(QStringLiteral("ZIP archives (*.zip)"));
    // Both handlers capture copies, which resolve the same result that is awaited below.
    Deferred<QString> chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen](const QString &file) mutable { chosen.resolve(file); });
    // Cancelled or closed: nothing chosen (a resolve after a selection does nothing).
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(QString()); });
    dialog->open();
    const QString target = co_await chosen;
    if (target.isEmpty()) co_return platform::ShareResult::dismissed;
    saveCopy(path, target);
    co_return platform::ShareResult::shared;
}

} // namespace cv::runner
