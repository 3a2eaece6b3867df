#pragma once
// What a picture control needs of the image loader: a synchronous look into
// its memory cache for the first paint, and the asynchronous load. The
// network image loader is the real one; the gallery and widget tests hand in
// fixed pictures.

#include <QImage>
#include <QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv::media {

class ImageSource {
public:
    virtual ~ImageSource() = default;
    virtual std::optional<QImage> cached(const QUrl &url) const = 0;
    // Raises when the picture cannot be had (MediaFetchError and its kinds).
    virtual QCoro::Task<QImage> load(QUrl url) = 0;
    virtual void precache(const QUrl &url) = 0;
};

// The source the picture controls use: the one installed, else the network
// image loader of the service locator (nullptr while neither exists).
std::shared_ptr<ImageSource> imageSource();
// Installs a source (gallery, tests); nullptr returns to the locator's.
void setImageSource(std::shared_ptr<ImageSource> source);

} // namespace cv::media
