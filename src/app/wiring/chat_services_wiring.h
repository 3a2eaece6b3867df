#pragma once
// The chat engine's services as the locator holds them, for every chat page
// (roulette, private chat, Safespace conversation).

namespace cv {
class Injector;
}

namespace cv::chat {

struct ChatServices;

// Raises ServiceNotRegistered when a required service is missing; the media
// service is optional.
ChatServices chatServicesFrom(Injector &locator);

} // namespace cv::chat
