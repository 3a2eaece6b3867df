#pragma once
// The services of the roulette: the chat engine's, and the presence service
// that shows whether the current partner is online (optional).

#include <memory>

#include "ui/chatkit/engine/chat_services.h"

namespace cv {
class PresenceService;
}

namespace cv::chat {

struct RouletteServices {
    ChatServices chat;
    std::shared_ptr<PresenceService> presence;
};

} // namespace cv::chat
