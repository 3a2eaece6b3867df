/*
 * Tracks one purge from the hold to the navigation and notifies listeners when its state changes.
 * Two flags gate it: while a delete runs or after one succeeded, new holds and deletes are
 * refused; a failed delete clears the first flag and goes back to idle.
 */
#include "ui/identity/identity_purge_controller.h"

#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "util/async.h"

namespace cv::identity {

IdentityPurgeController::IdentityPurgeController(IdentityEndPorts ports) : _ports(std::move(ports)) {}

void IdentityPurgeController::startPurging() {
    if (_purged || _deleting) return;
    _purging = true;
    notifyListeners();
}

void IdentityPurgeController::stopPurging() {
    _purging = false;
    _holdProgress = 0;
    notifyListeners();
}

void IdentityPurgeController::setHoldProgress(double progress) { _holdProgress = progress; }

QCoro::Task<bool> IdentityPurgeController::executePurge() {
    if (_deleting || _purged) co_return false;
    const LifetimeToken lifetime = lifetimeToken();
    // Copied into the frame because the controller may be gone once an await resumes.
    const IdentityEndPorts ports = _ports;
    _deleting = true;
    bool deleted = false;
    try {
        if (ports.purgeIdentity) deleted = co_await ports.purgeIdentity();
    } catch (...) {
        Logger::error(QStringLiteral("identity purge failed"), currentExceptionText());
    }
    QString token;
    if (deleted) token = co_await readTokenForOnboarding(ports, QStringLiteral("identity purge"));
    // After the awaits, members are touched only past this check; the caller still learns the
    // outcome.
    if (!stillLive(lifetime)) co_return deleted;
    _deleting = false;
    if (!deleted) {
        stopPurging();
        co_return false;
    }
    _token = token;
    _purged = true;
    notifyListeners();
    co_return true;
}

void IdentityPurgeController::navigateHome() {
    if (isDisposed()) return;
    if (_ports.replaceAll) _ports.replaceAll(routes::kOnboarding, QVariant(_token));
}

} // namespace cv::identity
