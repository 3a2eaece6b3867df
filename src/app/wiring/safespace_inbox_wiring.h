#pragma once
// The Safespace inbox in the service locator: built at its first lookup and
// kept for the process, bound to the signed-in identity and reset by the
// account switch through the hooks below.

#include <functional>

#include <qcoro/qcorotask.h>

#include "domain/models/identity.h"

namespace cv {
class Injector;
}

namespace cv::chat {

void registerSafespaceInbox(Injector &locator);

// SafespaceInboxController.reset, awaited by the in-memory teardown.
std::function<QCoro::Task<void>()> safespaceInboxResetHook(Injector &locator);
// SafespaceInboxController.bind, started and not awaited.
std::function<void(const Identity &identity)> safespaceInboxBindHook(Injector &locator);

} // namespace cv::chat
