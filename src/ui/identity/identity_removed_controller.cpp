#include "ui/identity/identity_removed_controller.h"

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::ui {

IdentityRemovedController::IdentityRemovedController(ShellServices services, QObject *parent)
    : QObject(parent), _services(std::move(services)) {}

IdentityRemovedController::~IdentityRemovedController() { _lifetime.expire(); }

QCoro::Task<void> IdentityRemovedController::init() {
    const LifetimeToken lifetime = _lifetime.token();
    const ShellServices services = _services;
    std::optional<QString> token;
    try {
        if (services.accessToken) token = co_await services.accessToken();
    } catch (...) {
        Logger::error(QStringLiteral("identity removed: the access token could not be read"), currentExceptionText());
    }
    if (lifetime.alive()) _token = token.value_or(QString());
    if (services.clearIdentityCaches) services.clearIdentityCaches();
}

void IdentityRemovedController::navigateToOnboarding() {
    if (_services.replaceAll) _services.replaceAll(QStringLiteral("/onboarding"), QVariant(_token));
}

QCoro::Task<void> IdentityRemovedController::signOut() {
    if (_signingOut) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const ShellServices services = _services;
    _signingOut = true;
    notifyListeners();
    if (services.logout) co_await services.logout();
    if (!lifetime.alive()) co_return;
    if (services.replaceAll) services.replaceAll(QStringLiteral("/login"), QVariant());
}

} // namespace cv::ui
