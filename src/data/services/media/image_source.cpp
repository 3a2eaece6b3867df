#include "data/services/media/image_source.h"

#include "data/services/core/injector.h"
#include "data/services/media/network_image_loader.h"

namespace cv::media {

namespace {
std::shared_ptr<ImageSource> &installed() {
    static std::shared_ptr<ImageSource> source;
    return source;
}
} // namespace

std::shared_ptr<ImageSource> imageSource() {
    if (installed()) return installed();
    if (injector().isRegistered<NetworkImageLoader>()) return injector().get<NetworkImageLoader>();
    return nullptr;
}

void setImageSource(std::shared_ptr<ImageSource> source) { installed() = std::move(source); }

} // namespace cv::media
