/*
 * Registers the mascot lab's page and gives it the user's colour, a check for a session and a way
 * to replay the tour. The colour is fixed when the page is built, while the session is looked up
 * at each call.
 */
#include "app/routes/mascot_lab_route.h"

#include "app/routes/onboarding_tour.h"
#include "data/services/auth/auth_service.h"
#include "data/services/identity/identity_service.h"
#include "domain/models/identity_ui.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/mascot_lab/tuli_lab_screen.h"

namespace cv {

namespace {

ui::TuliLabPorts mascotLabPorts(Injector &locator) {
    ui::TuliLabPorts ports;
    if (locator.isRegistered<IdentityService>()) {
        // Without the service or a cached identity, the colour keeps its default.
        if (const std::optional<Identity> &identity = locator.get<IdentityService>()->cachedIdentity())
            ports.identityColor = IdentityUI::uniqueColor(*identity);
    }
    Injector *at = &locator;
    // Only a token held in memory and not expired counts: the lab never
    // refreshes one just to decide.
    ports.hasSession = [at] {
        // The registration test comes first, so get is not reached when there is no auth service.
        return at->isRegistered<AuthService>() && at->get<AuthService>()->accessTokenSync().has_value();
    };
    ports.replayTour = [] { replayOnboardingTour(); };
    return ports;
}

} // namespace

void registerMascotLabRoute(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(
        routes::kMascotLab, [at](const QVariant &) -> QWidget * { return new ui::TuliLabScreen(mascotLabPorts(*at)); });
}

} // namespace cv
