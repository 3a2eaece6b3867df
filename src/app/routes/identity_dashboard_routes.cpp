/*
 * Registers the identity page and the dashboard and connects them to the services, the navigator
 * and the other pages. On entering the dashboard, the identity page may leave a notice in a single
 * process-wide slot; the dashboard's builder takes it out again if it was left for the same
 * identity. Both pages get their ports when they are built. The remaining callbacks open pages
 * without waiting for them, or run the sign-out, which closes the live services first.
 */
#include "app/routes/identity_dashboard_routes.h"

#include <QPointer>

#include "app/routes/chat_routes.h"
#include "app/routes/identity_end_routes.h"
#include "app/routes/settings_routes.h"
#include "app/routes/shell_routes.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/presence/presence_service.h"
#include "platform/plugin_registry.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/dashboard/dashboard_screen.h"
#include "ui/identity/identity_platform.h"
#include "ui/identity/identity_screen.h"
#include "ui/kit/confirm_dialogs.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv {

namespace {

// An empty identityId means that no notice is waiting.
struct ArrivalNotice {
    std::optional<QString> identityId;
    QString text;
};

ArrivalNotice &pendingNotice() {
    // One slot serves the whole process, with no lock, so it must be used from one thread only,
    // the one that builds the pages.
    static ArrivalNotice notice;
    return notice;
}

// Presence and the live connection close first; then the one sign-out, which
// tears the account's in-memory state down and forgets its session.
QCoro::Task<void> signOut(Injector *at, ui::ShellServices services) {
    // Either service may be absent, and its step is then skipped. The order matters: once logout
    // has run, the account's state that these connections belong to is gone.
    if (auto presence = at->find<PresenceService>()) presence->disconnect();
    if (auto live = at->find<WebSocketService>()) live->disconnect();
    if (services.logout) co_await services.logout();
}

identity::IdentityScreenPorts identityPorts(Injector *at) {
    identity::IdentityScreenPorts ports;
    // The photos and the position come from the runner's plugins.
    ports.form = identity::IdentityFormPorts::fromService(at->get<IdentityService>(),
                                                          identity::imagePickerFrom(platform::plugins()),
                                                          identity::locationSourceFrom(platform::plugins()));
    const ui::ShellServices services = shellServicesFrom(*at);
    // Runs when the identity page reports an identity, so the shell is bound to it apart from the
    // move to the dashboard.
    ports.onArrival = [services](const Identity &identity) { ui::bindSignedInIdentity(services, identity); };
    ports.openLegal = [](QWidget *from, bool privacy, const QColor &accent) {
        openLegalPage(from, privacy ? LegalPageKind::privacy : LegalPageKind::terms, accent);
    };
    ports.enterDashboard = [](QWidget *from, const Identity &identity, const std::optional<QString> &notice) {
        // The notice must be stored before the navigation starts, because the dashboard's builder
        // takes it while the page is being made.
        if (notice) setDashboardArrivalNotice(identity, *notice);
        ui::Navigator *navigator = ui::Navigator::of(from);
        if (!navigator) return;
        // Replaces the pages below as well, so going back from the dashboard does not lead to the
        // identity page. The identity travels as the route's argument, and the builder reads it
        // back with value<Identity>().
        startDetached(navigator->pushNamedAndRemoveUntil(routes::kDashboard, QVariant::fromValue(identity)),
                      QStringLiteral("Enter dashboard"));
    };
    return ports;
}

dashboard::DashboardScreenPorts dashboardPorts(Injector *at) {
    dashboard::DashboardScreenPorts ports;
    const ui::ShellServices services = shellServicesFrom(*at);
    ports.controller.accessToken = services.accessToken;
    // The pointer and the services are captured by value, as the dashboard can call this at any
    // time in its life.
    ports.controller.signOut = [at, services] { return signOut(at, services); };
    ports.controller.replaceStackWith = [services](const QString &route) {
        // The shell's callbacks can be empty, and calling an empty std::function throws, hence the
        // test here and in navigateTo.
        if (services.replaceAll) services.replaceAll(route, {});
    };
    ports.controller.navigateTo = [services](const QString &route) {
        if (services.navigateTo) services.navigateTo(route, {});
    };
    ports.confirmExit = [](QWidget *from) { return ui::showExitConfirmDialog(from); };
    ports.openRoulette = openRouletteScreen;
    ports.openEdit = identityEditOpener(*at);
    ports.openSettings = [](QWidget *from, const QColor &accent, std::function<void()> logout) {
        openSettingsScreen(from, accent, std::move(logout));
    };
    ports.openPurge = [](QWidget *from, const QColor &accent) {
        if (ui::Navigator *navigator = ui::Navigator::of(from))
            startDetached(navigator->pushNamed(routes::kPurge, QVariant::fromValue(accent)),
                          QStringLiteral("Open purge"));
    };
    return ports;
}

} // namespace

void setDashboardArrivalNotice(const Identity &identity, const QString &notice) {
    // A notice not yet taken is overwritten, whichever identity it was for.
    pendingNotice() = {identity.id, notice};
}

std::optional<QString> takeDashboardArrivalNotice(const Identity &identity) {
    ArrivalNotice &pending = pendingNotice();
    // A notice stored for identity A is not given to a dashboard for B: B gets none, and the slot
    // stays filled until A's dashboard takes it or another notice replaces it.
    if (!pending.identityId || pending.identityId != identity.id) return std::nullopt;
    // `pending` refers to the slot itself, so the text must be copied before the slot is reset.
    // The reset is what makes the notice show once.
    const QString text = pending.text;
    pending = {};
    return text;
}

void registerIdentityAndDashboardRoutes(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kIdentity, [at](const QVariant &) -> QWidget * {
        return new identity::IdentityScreen(identityPorts(at));
    });
    AppRouter::setPageBuilder(routes::kDashboard, [at](const QVariant &argument) -> QWidget * {
        const auto identity = argument.value<Identity>();
        // Building the page uses up the notice, so a second dashboard for the same identity shows
        // none.
        return new dashboard::DashboardScreen(identity, takeDashboardArrivalNotice(identity), dashboardPorts(at));
    });
}

} // namespace cv
