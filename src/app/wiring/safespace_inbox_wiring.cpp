/*
 * Builds the Safespace inbox from the live, encryption, history and device services, and supplies
 * the hooks through which an account switch resets and rebinds it. The hooks keep only the
 * locator's address, so they can be created before the inbox exists, but the locator must outlive
 * them.
 */
#include "app/wiring/safespace_inbox_wiring.h"

#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/device_identity.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "util/async.h"

namespace cv::chat {

namespace {

// Holding the inbox by value keeps it alive until the awaited reset ends.
QCoro::Task<void> resetInbox(std::shared_ptr<SafespaceInboxController> inbox) { co_await inbox->reset(); }
QCoro::Task<void> bindInbox(std::shared_ptr<SafespaceInboxController> inbox, Identity identity) {
    co_await inbox->bind(std::move(identity));
}
// An already finished task, so that the reset hook can return the same type when there is nothing
// to reset.
QCoro::Task<void> nothing() { co_return; }

} // namespace

void registerSafespaceInbox(Injector &locator) {
    Injector *at = &locator;
    locator.registerLazySingleton<SafespaceInboxController>([at] {
        SafespaceInboxServices services;
        services.live = at->get<WebSocketService>();
        services.encryption = at->get<EncryptionService>();
        // The message store is fetched with get, as a required service, while the archive is
        // fetched with find and may be null.
        services.history = std::make_shared<SafespaceHistory>(at->get<MessageStore>(), at->find<ArchiveService>());
        services.safespace = at->find<SafeSpaceService>();
        std::shared_ptr<DeviceIdentity> device = at->find<DeviceIdentity>();
        // The device is captured once but its id is read at each call, so an id that becomes
        // available after the inbox was built is still seen. Without a device the answer is
        // nullopt.
        services.deviceId = [device]() -> std::optional<QString> { return device ? device->cachedId() : std::nullopt; };
        return std::make_shared<SafespaceInboxController>(std::move(services));
    });
}

std::function<QCoro::Task<void>()> safespaceInboxResetHook(Injector &locator) {
    Injector *at = &locator;
    return [at] {
        if (!at->isRegistered<SafespaceInboxController>()) return nothing();
        return resetInbox(at->get<SafespaceInboxController>());
    };
}

std::function<void(const Identity &identity)> safespaceInboxBindHook(Injector &locator) {
    Injector *at = &locator;
    return [at](const Identity &identity) {
        if (!at->isRegistered<SafespaceInboxController>()) return;
        // bindInbox takes the identity by value: the reference given to the hook may end with the
        // call, while the detached task can still be running.
        startDetached(bindInbox(at->get<SafespaceInboxController>(), identity),
                      QStringLiteral("Safespace inbox binding"));
    };
}

} // namespace cv::chat
