#include "ui/moderation/banned_controller.h"

namespace cv::ui {

BannedController::BannedController(ShellServices services, QObject *parent)
    : QObject(parent), _services(std::move(services)) {}

BannedController::~BannedController() { _lifetime.expire(); }

void BannedController::tryAgain() {
    if (_services.replaceAll) _services.replaceAll(QStringLiteral("/"), QVariant());
}

QCoro::Task<void> BannedController::signOut() {
    if (_signingOut) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const ShellServices services = _services;
    _signingOut = true;
    emit changed();
    if (services.logout) co_await services.logout();
    if (!lifetime.alive()) co_return;
    if (services.replaceAll) services.replaceAll(QStringLiteral("/login"), QVariant());
}

} // namespace cv::ui
