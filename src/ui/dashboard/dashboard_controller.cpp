/*
 * Holds the dashboard's state: it loads the access token, counts the time left and tells listeners
 * about changes beyond the countdown. start() launches the token load and, for a one-night
 * identity with an expiry time, measures once before the repeating timer takes over. Each tick
 * measures again and may set the warning or the expiry flag. The coroutines check a lifetime token
 * or work on local copies after an await, because the controller can be gone when they resume.
 */
#include "ui/dashboard/dashboard_controller.h"

#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "util/async.h"

namespace cv::dashboard {

namespace {
QString twoDigits(qint64 value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }
} // namespace

DashboardController::DashboardController(Identity identity, DashboardPorts ports)
    : _identity(std::move(identity)), _ports(std::move(ports)) {}

void DashboardController::start() {
    Logger::debug(QStringLiteral("DashboardController: init nickname=") + _identity.nickname +
                  QStringLiteral(" imageUrls=[") + _identity.imageUrls.join(QStringLiteral(", ")) + QLatin1Char(']'));
    startDetached(_loadToken(), QStringLiteral("Dashboard token load"));
    if (_identity.duration == QLatin1String(kOneNight) && _identity.expiresAt) {
        _updateRemainingTime();
        _startTimer();
    }
}

DashboardController::~DashboardController() {
    // Expiring first makes a token load that resumes later stop before it touches a member. The
    // qualified call names the version that runs, since virtual calls no longer reach derived
    // classes here.
    _lifetime.expire();
    DashboardController::dispose();
}

void DashboardController::dispose() {
    if (_ticker) Clock::instance().cancel(_ticker);
    _ticker = 0;
    SafeController::dispose();
}

QCoro::Task<void> DashboardController::_loadToken() {
    if (!_ports.accessToken) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    try {
        co_await _ports.accessToken();
    } catch (...) {
        // The countdown does not depend on it; the avatar shows its placeholder.
        Logger::error(QStringLiteral("Dashboard could not read the access token."), currentExceptionText());
        co_return;
    }
    if (!lifetime.alive()) co_return;
    _tokenLoaded = true;
    notifyListeners();
}

void DashboardController::_startTimer() {
    _ticker = Clock::instance().scheduleRepeating(kTickMs, _lifetime.guard([this] { _tick(); }), this);
}

void DashboardController::_updateRemainingTime() {
    qint64 left = 0;
    if (_identity.expiresAt) {
        const qint64 now = Clock::instance().nowMicros();
        if (_identity.expiresAt->micros() > now) left = _identity.expiresAt->micros() - now;
    }
    if (left == _remainingMicros) return;
    _remainingMicros = left;
    if (!isDisposed()) emit remainingChanged();
}

void DashboardController::_tick() {
    if (isDisposed()) return;
    _updateRemainingTime();
    // Whole seconds, rounded down: 999,999 microseconds give 0, so expiry can be announced just
    // under a second early. At 300 the warning fires, at 301 not yet.
    const qint64 seconds = _remainingMicros / 1'000'000;
    if (seconds < 1) {
        Clock::instance().cancel(_ticker);
        _ticker = 0;
        _expired = true;
        notifyListeners();
    } else if (seconds <= kWarningSeconds && !_warned) {
        // Stays set, so the warning is raised once even after the screen clears the pending flag.
        _warned = true;
        _warningPending = true;
        notifyListeners();
    }
}

QString DashboardController::formattedDuration() const {
    if (_identity.duration == QLatin1String(Identity::kLifetime)) return QStringLiteral("UNLIMITED");
    const qint64 seconds = _remainingMicros / 1'000'000;
    // Hours are not wrapped into days: 3,725 seconds give 01:02:05 and 90,000 give 25:00:00.
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits((seconds / 60) % 60) + QLatin1Char(':') +
           twoDigits(seconds % 60);
}

void DashboardController::updateIdentity(const Identity &identity) {
    _identity = identity;
    notifyListeners();
}

QCoro::Task<void> DashboardController::handleLogout() {
    // The ports belong to the services, which outlive this screen.
    const DashboardPorts ports = _ports;
    // If the sign-out throws, the navigation below is skipped.
    if (ports.signOut) co_await ports.signOut();
    if (ports.replaceStackWith) ports.replaceStackWith(routes::kLogin);
}

void DashboardController::navigateToSafespace() {
    if (_ports.navigateTo) _ports.navigateTo(routes::kSafespace);
}

} // namespace cv::dashboard
