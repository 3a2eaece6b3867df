/*
 * Retries from the banned page by replacing the route stack with the root, provided replaceAll is
 * set.
 */
#include "ui/moderation/banned_controller.h"

#include "routing/route_names.h"

namespace cv::ui {

BannedController::BannedController(ShellServices services) : StatusPageController(std::move(services)) {}

void BannedController::proceed() {
    if (services().replaceAll) services().replaceAll(routes::kRoot, QVariant());
}

} // namespace cv::ui
