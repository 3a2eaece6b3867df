#pragma once
// Where photo tiles get their pictures: stored photos by URL (the shared
// network image loader plugs in here) and picked photos from their file.

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

namespace cv::ui {

class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    // The picture at `url`; a null image when it cannot be loaded.
    virtual QCoro::Task<QImage> loadUrl(QString url) = 0;
    // The picture in a local file, decoded off the UI thread with its
    // orientation applied; a null image when it cannot be read.
    virtual QCoro::Task<QImage> loadFile(QString path);
};

} // namespace cv::ui
