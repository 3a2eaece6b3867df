/*
 * Keeps one process-wide provider that imageSource() calls on every lookup; both setters overwrite
 * it, so the last call wins.
 */
#include "data/services/media/image_source.h"

namespace cv::media {

namespace {
std::function<std::shared_ptr<ImageSource>()> &installed() {
    static std::function<std::shared_ptr<ImageSource>()> provider;
    return provider;
}
} // namespace

std::shared_ptr<ImageSource> imageSource() { return installed() ? installed()() : nullptr; }

void setImageSource(std::shared_ptr<ImageSource> source) {
    if (!source) {
        installed() = nullptr;
        return;
    }
    // The closure shares ownership, keeping a fixed source alive until the provider is replaced.
    installed() = [source = std::move(source)] { return source; };
}

void setImageSourceProvider(std::function<std::shared_ptr<ImageSource>()> provider) {
    installed() = std::move(provider);
}

} // namespace cv::media
