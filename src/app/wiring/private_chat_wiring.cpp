/*
 * Collects what a private chat needs into one bundle, starting from the chat engine's own
 * services.
 */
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

PrivateChatServices privateChatServices(Injector &locator) {
    PrivateChatServices services;
    services.chat = chatServicesFrom(locator);
    // From here on the lookups use find, so a service that is not registered leaves its member
    // null. The bundle is filled once and does not pick up services registered after this call.
    services.presence = locator.find<PresenceService>();
    services.notifications = locator.find<NotificationService>();
    services.safespace = locator.find<SafeSpaceService>();
    services.safespaceInbox = locator.find<SafespaceInboxController>();
    services.chatList = locator.find<ChatListController>();
    return services;
}

} // namespace cv::chat
