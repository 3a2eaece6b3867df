/*
 * Reads the token first and clears the caches second, then leaves the choice to the user; proceed
 * hands on the stored token, which is still empty if init has not stored one.
 */
#include "ui/identity/identity_removed_controller.h"

#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "util/async.h"

namespace cv::ui {

IdentityRemovedController::IdentityRemovedController(ShellServices services)
    : StatusPageController(std::move(services)) {}

QCoro::Task<void> IdentityRemovedController::init() {
    const LifetimeToken lifetime = lifetimeToken();
    // A local copy lets the cache clearing below run even if the controller was disposed during
    // the read.
    const ShellServices shell = services();
    std::optional<QString> token;
    try {
        if (shell.accessToken) token = co_await shell.accessToken();
    } catch (...) {
        Logger::error(QStringLiteral("identity removed: the access token could not be read"), currentExceptionText());
    }
    if (stillLive(lifetime)) _token = token.value_or(QString());
    if (shell.clearIdentityCaches) shell.clearIdentityCaches();
}

void IdentityRemovedController::proceed() {
    if (services().replaceAll) services().replaceAll(routes::kOnboarding, QVariant(_token));
}

} // namespace cv::ui
