/*
 * Runs the sign-in as a coroutine: handleGoogleSignIn raises the loading flag, awaits the session,
 * passes it to _routeSignedIn and reports through _finish. What runs after a suspension works on
 * copies of the services and a lifetime token, so the controller may be destroyed while a request
 * is still open.
 */
#include "ui/auth/login_controller.h"

#include "data/services/api/api_error.h"
#include "data/services/api/http_transport.h"
#include "data/services/core/logger.h"
#include "routing/route_names.h"
#include "util/async.h"

namespace cv::ui {

LoginController::LoginController(ShellServices services) : _services(std::move(services)) {}

LoginController::~LoginController() { _lifetime.expire(); }

void LoginController::clearError() {
    _error.reset();
    notifyListeners();
}

// Static, with by-value parameters kept in the coroutine frame, so no step here reaches into the
// controller.
QCoro::Task<void> LoginController::_routeSignedIn(ShellServices services, AuthResponse session) {
    // Started before the live connection and the identity fetch but awaited after both, inside the
    // try below, so a key failure cannot stop the routing.
    auto localKeys = startBackgroundKeySync(services);
    if (services.connectLive) co_await services.connectLive();
    std::optional<Identity> identity;
    if (services.getIdentity) identity = co_await services.getIdentity();
    try {
        co_await localKeys;
    } catch (...) {
        // Already logged by the key chain; the user goes on regardless.
        Logger::debug(QStringLiteral("login: local keys not ready: ") + currentExceptionText());
    }
    if (!identity) {
        Logger::debug(QStringLiteral("login: routing to onboarding (getIdentity returned null)"));
        if (services.replaceWith) services.replaceWith(routes::kOnboarding, QVariant(session.accessToken));
        co_return;
    }
    Logger::debug(QStringLiteral("login: routing to dashboard (identity present)"));
    bindSignedInIdentity(services, *identity);
    if (services.replaceWith) services.replaceWith(routes::kDashboard, QVariant::fromValue(*identity));
}

QCoro::Task<void> LoginController::handleGoogleSignIn() {
    // A second call during a sign-in returns here without touching the flag or the error.
    if (_loading) co_return;
    const LifetimeToken lifetime = _lifetime.token();
    const ShellServices services = _services;
    _loading = true;
    notifyListeners();

    std::optional<QString> error;
    try {
        std::optional<AuthResponse> session;
        if (services.signInWithGoogle) session = co_await services.signInWithGoogle();
        if (!session) {
            Logger::error(QStringLiteral("signInWithGoogle returned null — check logs above"));
            error = QString::fromLatin1(kSignInFailed);
        } else {
            co_await _routeSignedIn(services, *session);
        }
    } catch (const TransportError &) {
        Logger::error(QStringLiteral("Google Sign-In failed: server not reachable."));
        error = QString::fromLatin1(kUnreachable);
    } catch (const ApiUnavailable &) {
        Logger::error(QStringLiteral("Google Sign-In failed: server not reachable."));
        error = QString::fromLatin1(kUnreachable);
    } catch (const TimeoutError &) {
        Logger::error(QStringLiteral("Google Sign-In failed: backend timed out."));
        error = QString::fromLatin1(kUnreachable);
    } catch (...) {
        Logger::error(QStringLiteral("Google Sign-In failed."), currentExceptionText());
        error = QString::fromLatin1(kSignInFailed);
    }
    // The token is asked before any member is touched, since the controller may have gone during a
    // co_await above.
    if (lifetime.alive()) _finish(std::move(error));
}

void LoginController::_finish(std::optional<QString> error) {
    // After a success `error` is empty, which also clears an earlier message. Both fields are set
    // before the listeners run, so they never see an error together with a raised loading flag.
    _error = std::move(error);
    _loading = false;
    notifyListeners();
}

} // namespace cv::ui
