#pragma once
// The share facility of a desktop without a share sheet: a save dialog,
// starting in the Downloads folder under the file's own name, and a private
// copy of the file where the user chose.

#include <QPointer>
#include <QWidget>

#include "platform/share_plugin.h"

namespace cv::runner {

class SaveDialogShare final : public platform::SharePlugin {
public:
    explicit SaveDialogShare(QWidget *window) : _window(window) {}
    QCoro::Task<platform::ShareResult> shareFile(QString path, QString mimeType, QString subject) override;

    // Where the dialog opens: the Downloads folder when it exists, else home.
    static QString startFolder(const QString &downloads, const QString &home);
    // Copies `source` to `target`, readable by the owner alone, created anew:
    // an entry already there (the user agreed to replace it) is removed
    // first, a symbolic link as the link itself, never followed. Raises when
    // the copy cannot be made.
    static void saveCopy(const QString &source, const QString &target);

private:
    QPointer<QWidget> _window;
};

} // namespace cv::runner
