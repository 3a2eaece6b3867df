/*
 * Hands a URL to the desktop and answers with Qt's result.
 */
#include "runner/plugins/qt_url_launcher.h"

#include <QDesktopServices>

namespace cv::platform {

QCoro::Task<bool> QtUrlLauncher::launch(QUrl url) { co_return QDesktopServices::openUrl(url); }

} // namespace cv::platform
