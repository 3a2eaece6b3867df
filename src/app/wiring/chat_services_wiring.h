#pragma once
// The chat engine's services as the locator holds them, for every chat page
// (roulette, private chat, Safespace conversation).

namespace cv {
class Injector;
}

namespace cv::chat {

struct ChatServices;

// Raises ServiceNotRegistered when a required service is missing; the media
// service and the sends in flight are optional.
ChatServices chatServicesFrom(Injector &locator);

// The one PendingSends of the process, built at its first lookup.
void registerPendingSends(Injector &locator);

} // namespace cv::chat
