#pragma once
// One legal page of the public web site: hands the page to the default
// browser and leaves again after its first frame, so the user ends up in the
// browser while the application stays where it was.

#include <QColor>
#include <QUrl>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

#include "config/legal_pages.h"

namespace cv::settings {

class LegalScreen : public QWidget {
    Q_OBJECT
public:
    using OpenUrl = std::function<QCoro::Task<bool>(QUrl)>;

    LegalScreen(QColor accentColor, LegalPageKind kind, OpenUrl openUrl, QWidget *parent = nullptr);

    const QUrl &pageUrl() const { return _url; }

private:
    QUrl _url;
};

} // namespace cv::settings
