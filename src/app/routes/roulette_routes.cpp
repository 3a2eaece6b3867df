#include "app/routes/chat_routes.h"
#include "app/wiring/chat_screen_wiring.h"
#include "data/services/account/report_service.h"
#include "routing/app_router.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/roulette/screen/roulette_screen.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv {

namespace {

ui::Navigator *navigatorOf(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *navigator = qobject_cast<ui::Navigator *>(const_cast<QWidget *>(w))) return navigator;
    return nullptr;
}

// The filter screen comes with its own issue; until then a placeholder page
// stands in, and the roulette waits until it is closed all the same.
QCoro::Task<void> openFilterPlaceholder(QWidget *from, QColor accent) {
    ui::Navigator *navigator = navigatorOf(from);
    if (!navigator) co_return;
    const AppRouter::RouteEntry entry{"/filter", AppRouter::Argument::colour, "FilterSettingsScreen"};
    co_await navigator->push(AppRouter::placeholderPage(entry),
                             ui::RouteSettings{QStringLiteral("/filter"), QVariant::fromValue(accent)});
}

roulette::RouletteScreenPorts roulettePorts(Injector &locator) {
    roulette::RouletteScreenPorts ports;
    ports.services = chat::ChatServices::fromLocator(locator);
    ports.bubbles = chatBubbleServicesFrom(locator);
    ports.openFilter = openFilterPlaceholder;
    if (locator.isRegistered<ReportService>()) {
        std::shared_ptr<ReportService> reports = locator.get<ReportService>();
        ports.submitReport = [reports](ReportReason reason, std::optional<QString> details, QString identityId,
                                       QString userUuid) {
            return reports->submitReport(std::move(details), reason, std::move(identityId), std::move(userUuid));
        };
    }
    ports.newRecorder = voiceRecorderFactory();
    ports.pickImage = chatImagePicker();
    // The swipe tutorial (makeController) and the debug console's match
    // preview (anchorOrbit) attach here with their own issues.
    return ports;
}

} // namespace

void registerRouletteRoutes(Injector &) {}

void openRouletteScreen(QWidget *from, const Identity &me) {
    ui::Navigator *navigator = navigatorOf(from);
    if (!navigator) return;
    auto *screen = new roulette::RouletteScreen(me, roulettePorts(injector()));
    startDetached(navigator->push(screen), QStringLiteral("Open roulette"));
}

} // namespace cv
