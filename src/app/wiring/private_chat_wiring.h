#pragma once
// The services of a private chat in the running program: the chat bundle of
// the locator plus the Safespace inbox (its one history writer), which the
// chat core cannot look up itself.

namespace cv {
class Injector;
}

namespace cv::chat {

struct ChatServices;

ChatServices privateChatServices(Injector &locator);

} // namespace cv::chat
