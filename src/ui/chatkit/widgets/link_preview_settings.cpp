/*
 * Keeps one process-wide settings object, built with the defaults on first use; a reference from
 * current() sees later setCurrent() values.
 */
#include "ui/chatkit/widgets/link_preview_settings.h"

namespace cv::ui::chat {

namespace {
LinkPreviewSettings &installed() {
    static LinkPreviewSettings settings;
    return settings;
}
} // namespace

const LinkPreviewSettings &LinkPreviewSettings::current() { return installed(); }

void LinkPreviewSettings::setCurrent(LinkPreviewSettings settings) { installed() = std::move(settings); }

} // namespace cv::ui::chat
