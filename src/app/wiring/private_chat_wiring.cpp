#include "app/wiring/private_chat_wiring.h"

#include "data/services/core/injector.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv::chat {

ChatServices privateChatServices(Injector &locator) {
    ChatServices services = ChatServices::fromLocator(locator);
    if (locator.isRegistered<SafespaceInboxController>())
        services.safespaceInbox = locator.get<SafespaceInboxController>();
    return services;
}

} // namespace cv::chat
