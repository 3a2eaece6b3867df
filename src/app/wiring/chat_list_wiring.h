#pragma once
// The chat list controller in the service locator: built at its first lookup
// and kept for the process, bound to the signed-in identity and reset by the
// account switch through the hooks below.

#include <functional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"

namespace cv {
class Injector;
}

namespace cv::chat {

void registerChatListController(Injector &locator);

// ChatListController.reset, awaited by the in-memory teardown.
std::function<QCoro::Task<void>()> chatListResetHook(Injector &locator);
// ChatListController.bind, started and not awaited.
std::function<void(const Identity &identity)> chatListBindHook(Injector &locator);

} // namespace cv::chat
