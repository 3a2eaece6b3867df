#pragma once
// The URL launcher over QDesktopServices.

#include "platform/url_launcher_plugin.h"

namespace cv::platform {

class QtUrlLauncher final : public UrlLauncherPlugin {
public:
    QCoro::Task<bool> launch(QUrl url) override;
};

} // namespace cv::platform
