#include "ui/settings/settings_controller.h"

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv::settings {

SettingsController::SettingsController(SettingsPorts ports) : _ports(std::move(ports)) {}

SettingsController::~SettingsController() = default;

QCoro::Task<void> SettingsController::openLegal(LegalPageKind kind) {
    // Whether a browser opened is not shown: there is nothing the user could do.
    if (_ports.openUrl) co_await _ports.openUrl(legalPageUrl(kind));
}

QCoro::Task<SettingsController::DeleteOutcome> SettingsController::deleteAccount() {
    if (_deleting || !_ports.deleteAccount) co_return DeleteOutcome::ignored;
    const LifetimeToken token = lifetimeToken();
    // The sign-out runs to its end even when the screen goes meanwhile.
    const SettingsPorts ports = _ports;
    _deleting = true;
    notifyListeners();
    bool deleted = false;
    try {
        deleted = co_await ports.deleteAccount();
    } catch (...) {
        Logger::error(QStringLiteral("Account deletion failed."), currentExceptionText());
    }
    if (deleted) {
        if (ports.signOut) co_await ports.signOut();
        if (ports.showLogin) ports.showLogin();
        co_return DeleteOutcome::deleted;
    }
    if (stillLive(token)) {
        _deleting = false;
        notifyListeners();
    }
    co_return DeleteOutcome::failed;
}

} // namespace cv::settings
