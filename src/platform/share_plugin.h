#pragma once
// Hands a file on through the system's share facility. A desktop without a
// share sheet saves a copy where the user chooses instead.

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/plugin_names.h"
#include "platform/plugin_registry.h"

namespace cv::platform {

enum class ShareResult { shared, dismissed, unavailable };

class SharePlugin : public Plugin {
public:
    static constexpr const char *kName = names::kShare;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // Offers the file at `path`; raises when the file could not be handed on
    // (read or written).
    virtual QCoro::Task<ShareResult> shareFile(QString path, QString mimeType, QString subject) = 0;
};

} // namespace cv::platform
