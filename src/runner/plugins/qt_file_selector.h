#pragma once
// The file selector over QFileDialog: a window-modal image picker over the
// main window that does not block the event loop while it is open.

#include <QPointer>
#include <QWidget>

#include "platform/file_selector_plugin.h"

namespace cv::runner {

class QtFileSelector final : public platform::FileSelectorPlugin {
public:
    static constexpr const char *kImageFilter = "Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp *.heic *.heif)";

    explicit QtFileSelector(QWidget *window) : _window(window) {}
    QCoro::Task<QStringList> pickImages(bool multiple) override;

    // Where the picker opens: the pictures folder when it exists, else the
    // home folder. The dialog would take a missing folder for a file name.
    static QString startFolder(const QString &pictures, const QString &home);

private:
    QPointer<QWidget> _window;
};

} // namespace cv::runner
