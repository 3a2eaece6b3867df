/*
 * Starts the guided tour again. The running tour is ended and its seen note removed at once, then
 * a detached coroutine reads the access token and pushes the onboarding page on the application's
 * navigator.
 */
#include "app/routes/onboarding_tour.h"

#include <QPointer>

#include "app/routes/shell_routes.h"
#include "app/wiring/tour_wiring.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "routing/navigation_service.h"
#include "routing/route_names.h"
#include "tutorial/tutorial.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv {

namespace {

QCoro::Task<void> pushTourOnboarding(Injector *locator) {
    const auto navigation = locator->isRegistered<NavigationService>() ? locator->get<NavigationService>() : nullptr;
    // A QPointer turns null when the navigator is destroyed, which the check after the await
    // relies on.
    QPointer<ui::Navigator> navigator = navigation ? navigation->navigator() : nullptr;
    if (!navigator) {
        Logger::error(QStringLiteral("No navigator for the tour"));
        co_return;
    }
    std::optional<QString> token;
    if (locator->isRegistered<AuthService>()) token = co_await locator->get<AuthService>()->accessToken();
    // The navigator may have gone while the token was read.
    if (!navigator) co_return;
    // With no token the page still opens, with an empty string both for the screen and as the
    // route's argument.
    const QString accessToken = token.value_or(QString());
    QWidget *page = buildOnboardingScreen(*locator, accessToken, true);
    co_await navigator->push(page, ui::RouteSettings{.name = QString(routes::kOnboarding), .argument = accessToken});
}

} // namespace

void replayOnboardingTour() {
    // Both resets run before the coroutine starts, so the new page does not meet the old tour's
    // state.
    tutorial::Tutorial::end();
    Injector &locator = injector();
    forgetTourSeen(locator);
    // Not awaited: the push completes only when the page is popped.
    startDetached(pushTourOnboarding(&locator), QStringLiteral("Replay the tour"));
}

} // namespace cv
