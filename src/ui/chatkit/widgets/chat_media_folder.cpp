#include "ui/chatkit/widgets/chat_media_folder.h"

#include <QCoreApplication>
#include <QDir>

#include "util/private_files.h"

namespace cv::ui {

QString chatMediaFolder() {
    const QString folder =
        QDir::tempPath() + QStringLiteral("/corvantis-media-%1").arg(QCoreApplication::applicationPid());
    return private_files::ensureFolder(folder) ? folder : QString();
}

} // namespace cv::ui
