/*
 * Registers every chat area's pages in one call, passing the same locator to each.
 */
#include "app/routes/chat_routes.h"

namespace cv {

void registerChatRoutes(Injector &locator) {
    registerRouletteRoutes(locator);
    registerChatListRoute(locator);
    registerPrivateChatRoute(locator);
    registerSafespaceRoutes(locator);
    registerSafespaceChatRoute(locator);
}

} // namespace cv
