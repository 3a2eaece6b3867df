#pragma once
// Asks the publisher's download host whether a version other than the
// running one is published and, if so, offers it in the update dialog. Never
// reports a failure and says nothing when there is no update.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv::update {

class UpdateService {
public:
    static constexpr qint64 kTimeoutMs = 10'000;
    using OpenDialog = std::function<void(QWidget *context, const QString &installerUrl)>;

    // Defaults: the build's manifest address and the update dialog.
    explicit UpdateService(QUrl manifestUrl = QUrl(), OpenDialog openDialog = nullptr);

    QCoro::Task<void> checkForUpdates(QWidget *context);

private:
    QUrl _manifestUrl;
    OpenDialog _openDialog;
};

} // namespace cv::update
