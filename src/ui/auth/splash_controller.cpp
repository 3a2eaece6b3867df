/*
 * Turns the stored token, the local keys and the fetched identity into one StartDecision, and maps
 * that to a route. No token ends the check at once with the login; otherwise key work and identity
 * request overlap, and both must succeed before a page is chosen. Failures in that second stage
 * are logged and end as serverOffline.
 */
#include "ui/auth/splash_controller.h"

#include "data/services/core/logger.h"
#include "domain/models/identity_ui.h"
#include "routing/route_names.h"
#include "util/async.h"
#include "util/clock.h"

namespace cv::ui {

namespace {
// Holds its own copy of the hooks while suspended. A missing hook counts as no identity, which
// leads to onboarding.
QCoro::Task<std::optional<Identity>> fetchIdentity(ShellServices services) {
    if (!services.getIdentity) co_return std::nullopt;
    co_return co_await services.getIdentity();
}
} // namespace

QCoro::Task<StartDecision> SplashController::determineStartScreen() {
    // After this copy the coroutine reads no member of the controller across its awaits.
    const ShellServices services = _services;
    std::optional<QString> token;
    if (services.accessToken) token = co_await services.accessToken();
    if (!token) co_return StartDecision{.result = SplashResult::login, .identity = {}, .token = {}, .colour = {}};

    try {
        // Started before the identity request, so the two run side by side.
        auto localKeys = startBackgroundKeySync(services);
        // The time limit is the identity request's alone; the keys take what they take.
        const std::optional<Identity> identity =
            co_await withTimeout(fetchIdentity(services), kIdentityTimeoutMs, "The identity request timed out");
        // Waited for before any routing, so onboarding needs the keys as well. A key failure
        // throws here and gives serverOffline even though the identity arrived.
        co_await localKeys;

        if (!identity) {
            Logger::debug(QStringLiteral("splash: routing to onboarding (getIdentity returned null)"));
            co_return StartDecision{.result = SplashResult::onboarding, .identity = {}, .token = *token, .colour = {}};
        }
        // The moment of expiry itself still counts as valid: with expiresAt 1000, now 1000 goes on
        // and 1001 is expired. Without expiresAt there is no limit. The check stands before the
        // binding, so an expired identity starts no companions.
        if (identity->expiresAt && Clock::instance().nowMs() > identity->expiresAt->ms()) {
            co_return StartDecision{.result = SplashResult::identityExpired,
                                    .identity = {},
                                    .token = {},
                                    .colour = IdentityUI::uniqueColor(*identity)};
        }
        bindSignedInIdentity(services, *identity);
        Logger::debug(QStringLiteral("splash: routing to dashboard (identity present)"));
        co_return StartDecision{.result = SplashResult::dashboard, .identity = identity, .token = {}, .colour = {}};
    } catch (...) {
        Logger::error(QStringLiteral("Error fetching identity."), currentExceptionText());
    }
    co_return StartDecision{.result = SplashResult::serverOffline, .identity = {}, .token = {}, .colour = {}};
}

// There is no default case, so compilers that check enum switches can point out a new result that
// lacks a route.
std::optional<RouteChoice> routeFor(const StartDecision &decision) {
    switch (decision.result) {
    case SplashResult::dashboard:
        return RouteChoice{routes::kDashboard, QVariant::fromValue(decision.identity.value_or(Identity()))};
    case SplashResult::onboarding:
        return RouteChoice{routes::kOnboarding, QVariant(decision.token)};
    case SplashResult::login:
        return RouteChoice{routes::kLogin, QVariant()};
    case SplashResult::identityExpired:
        return RouteChoice{routes::kIdentityExpired, QVariant(decision.colour)};
    case SplashResult::serverOffline:
        break;
    }
    return std::nullopt;
}

} // namespace cv::ui
