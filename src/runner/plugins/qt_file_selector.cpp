/*
 * Shows a file dialog and turns its signals into one awaited list of paths. A selection and the
 * dialog's destruction both resolve the same Deferred, so the wait ends whichever way the dialog
 * goes.
 */
#include "runner/plugins/qt_file_selector.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "util/deferred.h"

namespace cv::runner {

QString QtFileSelector::startFolder(const QString &pictures, const QString &home) {
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : home;
}

QCoro::Task<QStringList> QtFileSelector::pickImages(bool multiple) {
    auto *dialog = new QFileDialog(
        _window, multiple ? QStringLiteral("Choose photos") : QStringLiteral("Choose a photo"),
        startFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath()),
        QString::fromLatin1(kImageFilter));
    // Needed for cancelling: closing must destroy the dialog, because destroyed is what resolves
    // the empty list.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    Deferred<QStringList> chosen;
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen](const QStringList &files) mutable { chosen.resolve(files); });
    // Cancelled or closed: nothing chosen (a resolve after a selection does nothing).
    QObject::connect(dialog, &QObject::destroyed, [chosen]() mutable { chosen.resolve(QStringList()); });
    // open returns at once, unlike exec; the coroutine then waits while the event loop goes on.
    dialog->open();
    co_return co_await chosen;
}

} // namespace cv::runner
