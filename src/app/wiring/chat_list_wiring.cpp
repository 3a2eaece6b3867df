/*
 * Registers the chat list controller as a lazy singleton and supplies the two callbacks an account
 * switch uses on it. The reset callback returns a task to await, whereas the bind callback starts
 * its work and returns at once. Both check the registration when called, so they can be created
 * before the controller is registered.
 */
#include "app/wiring/chat_list_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/notifications/notification_service.h"
#include "ui/chat/chat_list_controller.h"
#include "util/async.h"

namespace cv::chat {

namespace {

QCoro::Task<void> resetList(std::shared_ptr<ChatListController> list) { co_await list->reset(); }
// Takes the identity by value: the task runs detached, and the reference given to the hook may be
// dead before bind finishes.
QCoro::Task<void> bindList(std::shared_ptr<ChatListController> list, Identity identity) {
    co_await list->bind(std::move(identity));
}
QCoro::Task<void> nothing() { co_return; }

} // namespace

void registerChatListController(Injector &locator) {
    Injector *at = &locator;
    locator.registerLazySingleton<ChatListController>([at] {
        ChatListServices services;
        services.chats = at->get<ChatListService>();
        services.live = at->get<WebSocketService>();
        services.encryption = at->get<EncryptionService>();
        // Archive and notifications are optional, while the three services above must be
        // registered. All are resolved once, when the controller is built, so an optional service
        // registered later does not reach it.
        services.archive = at->find<ArchiveService>();
        services.notifications = at->find<NotificationService>();
        return std::make_shared<ChatListController>(std::move(services));
    });
}

std::function<QCoro::Task<void>()> chatListResetHook(Injector &locator) {
    Injector *at = &locator;
    return [at] {
        // Without a registered controller there is no list to clear, and the caller awaits a
        // finished task.
        if (!at->isRegistered<ChatListController>()) return nothing();
        return resetList(at->get<ChatListController>());
    };
}

std::function<void(const Identity &identity)> chatListBindHook(Injector &locator) {
    Injector *at = &locator;
    return [at](const Identity &identity) {
        if (!at->isRegistered<ChatListController>()) return;
        startDetached(bindList(at->get<ChatListController>(), identity), QStringLiteral("Chat list binding"));
    };
}

} // namespace cv::chat
