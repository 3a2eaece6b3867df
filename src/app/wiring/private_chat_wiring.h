#pragma once
// The services of a private chat in the running program: the chat engine's
// bundle plus the partner's presence, the open-chat mark of the notifications,
// the Safespace service and the Safespace inbox (its one history writer).

namespace cv {
class Injector;
}

namespace cv::chat {

struct PrivateChatServices;

PrivateChatServices privateChatServices(Injector &locator);

} // namespace cv::chat
