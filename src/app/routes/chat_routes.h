#pragma once
// The page builders of the chat screens: the roulette (a plain page, no
// route name), the chat list and private chat, the Safespace with its reveal
// and its conversation. Each area registers its own pages in a file of its
// own; registerChatRoutes calls them all.

#include <QWidget>

#include "data/services/core/injector.h"
#include "domain/models/identity.h"

namespace cv {

void registerChatRoutes(Injector &locator);

void registerRouletteRoutes(Injector &locator);
void registerChatListRoute(Injector &locator);
void registerPrivateChatRoute(Injector &locator);
void registerSafespaceRoutes(Injector &locator);
void registerSafespaceChatRoute(Injector &locator);

// Pushes the roulette for `me` on the navigator that holds `from`.
void openRouletteScreen(QWidget *from, const Identity &me);

} // namespace cv
