#pragma once
// Photo tiles over the shared network image loader: stored photos come from
// its memory and disk caches or the network; a picture that cannot be
// loaded leaves the tile empty.

#include <memory>

#include "ui/kit/photo_source.h"

namespace cv::media {
class NetworkImageLoader;
}

namespace cv::ui {

class NetworkPhotoSource : public PhotoSource {
public:
    explicit NetworkPhotoSource(std::shared_ptr<media::NetworkImageLoader> loader);
    QCoro::Task<QImage> loadUrl(QString url) override;

private:
    std::shared_ptr<media::NetworkImageLoader> _loader;
};

} // namespace cv::ui
