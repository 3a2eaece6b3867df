#include "app/wiring/private_chat_wiring.h"

#include "app/wiring/chat_services_wiring.h"
#include "data/services/core/injector.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/private_chat_services.h"
#include "ui/safespace/safespace_inbox_controller.h"

namespace cv::chat {

namespace {
template <typename T> std::shared_ptr<T> lookup(Injector &locator) {
    return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}
} // namespace

PrivateChatServices privateChatServices(Injector &locator) {
    PrivateChatServices services;
    services.chat = chatServicesFrom(locator);
    services.presence = lookup<PresenceService>(locator);
    services.notifications = lookup<NotificationService>(locator);
    services.safespace = lookup<SafeSpaceService>(locator);
    services.safespaceInbox = lookup<SafespaceInboxController>(locator);
    services.chatList = lookup<ChatListController>(locator);
    return services;
}

} // namespace cv::chat
