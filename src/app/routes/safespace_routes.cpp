/*
 * Supplies the page builders for the two Safespace routes. Registration only stores the builders.
 * When a route is opened, its builder collects services from the locator into a struct of ports
 * and hands that to a new screen, so the screens never see the locator. Services are looked up
 * with find, and the code here copes with a missing identity service, message store, image loader
 * or Safespace service.
 */
#include <QPointer>

#include "app/routes/chat_routes.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/network_image_loader.h"
#include "data/services/presence/presence_service.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "data/services/safespace/safe_space_service.h"
#include "domain/models/identity_ui.h"
#include "domain/models/match.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/kit/network_photo_source.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "ui/safespace/screen/reveal_screen.h"
#include "ui/safespace/screen/safespace_screen.h"
#include "ui/safespace/screen/safespace_view_state.h"

namespace cv {

namespace {

// The service is looked up once, here, but the identity is read again on each call, so a later
// change of the cached identity shows without new ports.
std::function<std::optional<Identity>()> currentIdentityOf(Injector &locator) {
    std::shared_ptr<IdentityService> identities = locator.find<IdentityService>();
    return
        [identities]() -> std::optional<Identity> { return identities ? identities->cachedIdentity() : std::nullopt; };
}

safespace::SafespaceScreenPorts safespacePorts(Injector &locator) {
    safespace::SafespaceScreenPorts ports;
    chat::SafespaceListServices &list = ports.list;
    list.safespace = locator.find<SafeSpaceService>();
    list.identity = locator.find<IdentityService>();
    list.chats = locator.find<ChatListService>();
    list.live = locator.find<WebSocketService>();
    list.inbox = locator.find<chat::SafespaceInboxController>();
    list.presence = locator.find<PresenceService>();
    // The preview resolver is built over the message store, so without a store the previews port
    // keeps its default value.
    if (auto store = locator.find<MessageStore>())
        list.previews = std::make_shared<ConversationPreviewResolver>(store, locator.find<ArchiveService>());
    ports.currentIdentity = currentIdentityOf(locator);
    ports.openRoulette = [](QWidget *from, const Identity &me) { openRouletteScreen(from, me); };
    // The tour's director for this part comes with the tour itself.
    ports.tutorialDirector = nullptr;
    return ports;
}

// Takes the service by value so the coroutine frame keeps it alive until the call ends, even if
// the screen has gone by then.
QCoro::Task<void> markSeen(std::shared_ptr<SafeSpaceService> safespace, QString partnerUuid) {
    if (safespace) co_await safespace->markRevealSeen(std::move(partnerUuid));
}

safespace::RevealScreenPorts revealPorts(Injector &locator) {
    safespace::RevealScreenPorts ports;
    // The getter is called at once: the accent is fixed when the page is built and does not follow
    // a later identity change.
    const std::optional<Identity> me = currentIdentityOf(locator)();
    ports.accent = me ? IdentityUI::uniqueColor(*me) : safespace::kDefaultAccent;
    std::shared_ptr<SafeSpaceService> safespace = locator.find<SafeSpaceService>();
    ports.markRevealSeen = [safespace](QString partnerUuid) { return markSeen(safespace, std::move(partnerUuid)); };
    if (auto loader = locator.find<media::NetworkImageLoader>())
        ports.photos = std::make_shared<ui::NetworkPhotoSource>(loader);
    return ports;
}

} // namespace

void registerSafespaceRoutes(Injector &locator) {
    // The builders run long after this function returns and keep the locator's address, so the
    // locator must outlive them.
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kSafespace, [at](const QVariant &) -> QWidget * {
        return new safespace::SafespaceScreen(safespacePorts(*at));
    });
    AppRouter::setPageBuilder(routes::kSafespaceReveal, [at](const QVariant &argument) -> QWidget * {
        // An argument that holds no Match yields a default-constructed one.
        return new safespace::RevealScreen(argument.value<Match>(), revealPorts(*at));
    });
}

} // namespace cv
