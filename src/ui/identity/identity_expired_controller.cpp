/*
 * Ends an expired identity in two separate strands. init reads the token and then detaches the
 * server delete, which works on its own copy of the ports and so can outlive the controller.
 * Navigation happens when the page asks for it, with whatever token is stored by then.
 */
#include "ui/identity/identity_expired_controller.h"

#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "util/async.h"

namespace cv::identity {

namespace {
// Runs to its end even when the page went: the identity is over either way.
QCoro::Task<void> deleteInBackground(IdentityEndPorts ports) {
    bool deleted = false;
    QString cause;
    try {
        if (ports.purgeIdentity) deleted = co_await ports.purgeIdentity();
    } catch (...) {
        cause = currentExceptionText();
    }
    // A false result and an exception end alike: logged, then forgotten on this device.
    if (deleted) co_return;
    Logger::error(QString::fromLatin1(IdentityExpiredController::kDeleteFailedLog),
                  cause.isEmpty() ? QStringLiteral("the server refused the delete") : cause);
    if (ports.forgetIdentity) ports.forgetIdentity();
}
} // namespace

IdentityExpiredController::IdentityExpiredController(IdentityEndPorts ports) : _ports(std::move(ports)) {}

QCoro::Task<void> IdentityExpiredController::init() {
    // The controller may be gone when the read returns, hence the lifetime token and the copy of
    // the ports taken first; the delete starts even then.
    const LifetimeToken lifetime = lifetimeToken();
    const IdentityEndPorts ports = _ports;
    const QString token = co_await readTokenForOnboarding(ports, QStringLiteral("identity expired"));
    if (stillLive(lifetime)) _token = token;
    startDetached(deleteInBackground(ports), QStringLiteral("Delete expired identity"));
}

void IdentityExpiredController::navigateToOnboarding() {
    if (isDisposed()) return;
    if (_ports.replaceAll) _ports.replaceAll(routes::kOnboarding, QVariant(_token));
}

} // namespace cv::identity
