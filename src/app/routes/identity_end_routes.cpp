/*
 * Supplies the pages that end an identity and the page that edits one. The expired page and the
 * purge page share one set of ports, with the shell's token and navigation callbacks, the purge
 * request and the clearing of the cached identity. The edit page has no route here:
 * identityEditOpener returns a function that pushes it and turns the result of the push into an
 * optional identity.
 */
#include "app/routes/identity_end_routes.h"

#include "app/routes/shell_routes.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/network_image_loader.h"
#include "platform/plugin_registry.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/identity/edit_identity_screen.h"
#include "ui/identity/identity_expired_screen.h"
#include "ui/identity/identity_platform.h"
#include "ui/identity/identity_purge_screen.h"
#include "ui/kit/network_photo_source.h"
#include "ui/runtime/navigator.h"
#include "util/clock.h"

namespace cv {

namespace {

// The by-value pointer keeps the service alive until the request has ended.
QCoro::Task<bool> purge(std::shared_ptr<IdentityService> identities) { co_return co_await identities->purgeIdentity(); }

identity::IdentityEndPorts endPorts(Injector *at) {
    const ui::ShellServices shell = shellServicesFrom(*at);
    identity::IdentityEndPorts ports;
    ports.accessToken = shell.accessToken;
    ports.replaceAll = shell.replaceAll;
    // The service is looked up at the time of the call, so the locator must still be there while
    // the page is open.
    ports.purgeIdentity = [at] { return purge(at->get<IdentityService>()); };
    ports.forgetIdentity = [at] {
        auto identities = at->get<IdentityService>();
        // A new identity created meanwhile is not the one that ended.
        const std::optional<Identity> &cached = identities->cachedIdentity();
        // The caches are cleared if nothing is cached or the cached identity has expired. With an
        // expiry at 1000 ms, a clock at 1000 clears and one at 999 does not. An identity without
        // an expiry is kept too.
        if (cached && !(cached->expiresAt && cached->expiresAt->ms() <= Clock::instance().nowMs())) return;
        identities->clearCaches();
    };
    return ports;
}

identity::EditIdentityScreenPorts editPorts(Injector *at) {
    identity::EditIdentityScreenPorts ports;
    // The live service is optional; without it the form gets null in place of the photo reviews.
    auto live = at->isRegistered<WebSocketService>() ? at->get<WebSocketService>() : nullptr;
    ports.form = identity::EditIdentityPorts::fromService(
        at->get<IdentityService>(), identity::imagePickerFrom(platform::plugins()),
        identity::locationSourceFrom(platform::plugins()), live ? live->rejectedPhotoReviews() : nullptr);
    // With no image loader registered, `photos` keeps its default value.
    if (at->isRegistered<media::NetworkImageLoader>())
        ports.photos = std::make_shared<ui::NetworkPhotoSource>(at->get<media::NetworkImageLoader>());
    return ports;
}

QCoro::Task<std::optional<Identity>> openEdit(Injector *at, QWidget *from, Identity identity) {
    ui::Navigator *navigator = ui::Navigator::of(from);
    // A missing navigator gives the same result as leaving without saving, so callers cannot tell
    // the two apart.
    if (!navigator) co_return std::nullopt;
    const QVariant result =
        co_await navigator->push(new identity::EditIdentityScreen(std::move(identity), editPorts(at)));
    // Left with the back control: no result.
    if (!result.canConvert<Identity>()) co_return std::nullopt;
    co_return result.value<Identity>();
}

} // namespace

std::function<QCoro::Task<std::optional<Identity>>(QWidget *, Identity)> identityEditOpener(Injector &locator) {
    Injector *at = &locator;
    // The returned function may be called much later and holds only the pointer, so the locator
    // must outlive it.
    return [at](QWidget *from, Identity identity) { return openEdit(at, from, std::move(identity)); };
}

void registerIdentityEndRoutes(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kIdentityExpired, [at](const QVariant &colour) -> QWidget * {
        // The route's argument is the colour of the page; an argument that holds no colour gives
        // an invalid QColor.
        return new identity::IdentityExpiredScreen(colour.value<QColor>(), endPorts(at));
    });
    AppRouter::setPageBuilder(routes::kPurge, [at](const QVariant &colour) -> QWidget * {
        return new identity::IdentityPurgeScreen(colour.value<QColor>(), endPorts(at));
    });
}

} // namespace cv
