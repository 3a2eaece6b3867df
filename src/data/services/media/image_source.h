#pragma once
// What a picture control needs of the image loader: a synchronous look into
// its memory cache for the first paint, and the asynchronous load. The
// network image loader is the real one; the gallery and widget tests hand in
// fixed pictures.

#include <QImage>
#include <QUrl>
#include <functional>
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
    // A picture whose address a chat partner chose (a GIF, a link-preview
    // picture, a plain image message): fetched without credentials and only
    // from public hosts (MediaFetcher::fetchPartnerLink).
    virtual QCoro::Task<QImage> loadPartnerImage(QUrl url) = 0;
    virtual void precache(const QUrl &url) = 0;
};

// The source the picture controls use: the one installed (nullptr while none
// is, or while its provider has none to give).
std::shared_ptr<ImageSource> imageSource();
// Installs a fixed source (gallery, tests); nullptr removes it.
void setImageSource(std::shared_ptr<ImageSource> source);
// Installs a provider asked at every use, in place of any earlier source: the
// application's start-up hands in its network image loader this way, so the
// loader is built with the first picture and never outlives its registration.
void setImageSourceProvider(std::function<std::shared_ptr<ImageSource>()> provider);

} // namespace cv::media
