#pragma once
// Opens a URL in the user's default browser (or the application registered
// for its scheme).

#include <QUrl>

#include <qcoro/qcorotask.h>

#include "platform/plugin_registry.h"

namespace cv::platform {

class UrlLauncherPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kUrlLauncher;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // True when the URL was handed to the system; false when nothing could open it.
    virtual QCoro::Task<bool> launch(QUrl url) = 0;
};

} // namespace cv::platform
