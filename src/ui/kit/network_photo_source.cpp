/*
 * Fetches a tile's picture through the shared loader, turning a MediaFetchError into a log entry
 * and a null image; other exceptions reach the awaiting caller.
 */
#include "ui/kit/network_photo_source.h"

#include <QUrl>

#include "data/services/core/logger.h"
#include "data/services/media/media_url_policy.h"
#include "data/services/media/network_image_loader.h"

namespace cv::ui {

namespace {
// The coroutine holds its own share of the loader, so a load still suspended when the source is
// destroyed keeps it alive.
QCoro::Task<QImage> loadThrough(std::shared_ptr<media::NetworkImageLoader> loader, QString url) {
    try {
        co_return co_await loader->load(QUrl(url));
    } catch (const media::MediaFetchError &error) {
        Logger::error(QStringLiteral("Photo tile not loaded, url=") + media::urlForLog(QUrl(url)),
                      QString::fromStdString(error.what()));
    }
    co_return QImage();
}
} // namespace

NetworkPhotoSource::NetworkPhotoSource(std::shared_ptr<media::NetworkImageLoader> loader)
    : _loader(std::move(loader)) {}

QCoro::Task<QImage> NetworkPhotoSource::loadUrl(QString url) { return loadThrough(_loader, std::move(url)); }

} // namespace cv::ui
