/*
 * Signs the user out once and then leads to the login page.
 */
#include "ui/auth/status_page_controller.h"

#include "routing/route_names.h"

namespace cv::ui {

StatusPageController::StatusPageController(ShellServices services) : _services(std::move(services)) {}

QCoro::Task<void> StatusPageController::signOut() {
    if (_signingOut) co_return;
    const LifetimeToken lifetime = lifetimeToken();
    // The copy lives in the coroutine, so the logout callable outlasts the controller while it is
    // awaited.
    const ShellServices services = _services;
    _signingOut = true;
    notifyListeners();
    if (services.logout) co_await services.logout();
    if (!stillLive(lifetime)) co_return;
    if (services.replaceAll) services.replaceAll(routes::kLogin, QVariant());
}

} // namespace cv::ui
