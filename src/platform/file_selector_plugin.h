#pragma once
// The system's file picker, as the photo editors use it: image files only.

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "platform/plugin_names.h"
#include "platform/plugin_registry.h"

namespace cv::platform {

class FileSelectorPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kFileSelector;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // The image files the user chose, in the picker's order; empty when the
    // picker was cancelled. One file unless `multiple`.
    virtual QCoro::Task<QStringList> pickImages(bool multiple) = 0;
};

} // namespace cv::platform
