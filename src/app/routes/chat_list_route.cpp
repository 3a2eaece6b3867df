/*
 * Registers the chat list page, whose ports join the list controller with the identity service and
 * a callback that opens the roulette.
 */
#include "app/routes/chat_routes.h"

#include "data/services/identity/identity_service.h"
#include "routing/app_router.h"
#include "routing/route_names.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/list_screen/chat_list_screen.h"

namespace cv {

void registerChatListRoute(Injector &locator) {
    Injector *at = &locator;
    AppRouter::setPageBuilder(routes::kRouletteChats, [at](const QVariant &) -> QWidget * {
        // The identity service is optional and passed as null when not registered; the controller
        // is fetched without such a check.
        chat::ChatListScreenPorts ports = chat::ChatListScreenPorts::withIdentityService(
            at->get<chat::ChatListController>(),
            at->isRegistered<IdentityService>() ? at->get<IdentityService>() : nullptr);
        ports.openRoulette = [](QWidget *from, const Identity &me) { openRouletteScreen(from, me); };
        return new chat::ChatListScreen(std::move(ports));
    });
}

} // namespace cv
