/*
 * Opens the roulette as a page without a route name, pushed directly on the navigator. Its ports
 * join the chat services, presence, reporting, recording and image picking with the filter screen,
 * which the roulette can await before it goes on.
 */
#include "app/routes/account_lists_routes.h"
#include "app/routes/chat_routes.h"
#include "app/wiring/chat_screen_wiring.h"
#include "app/wiring/chat_services_wiring.h"
#include "app/wiring/debug_console_wiring.h"
#include "data/services/account/report_service.h"
#include "data/services/presence/presence_service.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/roulette/roulette_services.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv {

namespace {

roulette::RouletteScreenPorts roulettePorts(Injector &locator) {
    roulette::RouletteScreenPorts ports;
    ports.services.chat = chat::chatServicesFrom(locator);
    // Presence is optional, and the pointer keeps its default when it is not registered.
    if (locator.isRegistered<PresenceService>()) ports.services.presence = locator.get<PresenceService>();
    ports.bubbles = chatBubbleServicesFrom(locator);
    ports.openFilter = openFilterScreenAndWait;
    if (locator.isRegistered<ReportService>()) {
        std::shared_ptr<ReportService> reports = locator.get<ReportService>();
        // The port takes the reason first and the service takes the details first, so the
        // arguments are reordered here. No transcript is passed, unlike in the private chat.
        ports.submitReport = [reports](ReportReason reason, std::optional<QString> details, QString identityId,
                                       QString userUuid) {
            return reports->submitReport(std::move(details), reason, std::move(identityId), std::move(userUuid));
        };
    }
    ports.newRecorder = voiceRecorderFactory();
    ports.pickImage = chatImagePicker();
    ports.anchorOrbit = matchPreviewOrbitAnchor();
    return ports;
}

} // namespace

// Nothing to register, as the roulette has no named route; registerChatRoutes still calls it like
// the other areas.
void registerRouletteRoutes(Injector &) {}

void openRouletteScreen(QWidget *from, const Identity &me) {
    ui::Navigator *navigator = ui::Navigator::of(from);
    if (!navigator) return;
    // The screen is made only after the navigator is found, so no page is left without an owner.
    auto *screen = new roulette::RouletteScreen(me, roulettePorts(injector()));
    startDetached(navigator->push(screen), QStringLiteral("Open roulette"));
}

} // namespace cv
