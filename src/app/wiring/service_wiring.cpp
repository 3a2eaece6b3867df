/*
 * Assembles the application's services in one pass by calling the other wiring functions and
 * filling in the hooks that link them. Almost nothing is built here: factories and hooks capture
 * the locator and resolve services when they run, which lets authentication refer to services
 * registered further down. What does matter is that each set of extras is complete before it is
 * moved into its register call. The locator must outlive all of these closures.
 */
#include "app/wiring/service_wiring.h"

#include "app/wiring/account_switch_wiring.h"
#include "app/wiring/auth_wiring.h"
#include "app/wiring/chat_list_wiring.h"
#include "app/wiring/chat_services_wiring.h"
#include "app/wiring/encryption_wiring.h"
#include "app/wiring/export_wiring.h"
#include "app/wiring/history_wiring.h"
#include "app/wiring/live_wiring.h"
#include "app/wiring/media_wiring.h"
#include "app/wiring/notifications_wiring.h"
#include "app/wiring/presence_registration.h"
#include "app/wiring/safespace_inbox_wiring.h"
#include "app/wiring/session_repair_wiring.h"
#include "data/services/api/api_client.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/export/account_export_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/repair/session_recovery_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/scoped_prefs.h"
#include "routing/navigation_service.h"
#include "ui/kit/app_snackbar.h"

namespace cv {

namespace {
// The notifications name the user's current identity through the identity
// service's cached one.
class CachedIdentitySource final : public CurrentIdentitySource {
public:
    // The pointer must not be null, since currentIdentity uses it unchecked.
    explicit CachedIdentitySource(std::shared_ptr<IdentityService> identities) : _identities(std::move(identities)) {}

    std::optional<CurrentIdentity> currentIdentity() const override {
        // Read at each call and not stored, so a change of identity shows up in the next
        // notification without rebuilding this object.
        const auto &identity = _identities->cachedIdentity();
        if (!identity) return std::nullopt;
        // An identity without an id is still reported, with an empty id and its nickname; only a
        // missing identity gives nullopt.
        return CurrentIdentity{identity->id.value_or(QString()), identity->nickname};
    }

private:
    std::shared_ptr<IdentityService> _identities;
};

// The encryption reset hook; looks the service up when it runs.
QCoro::Task<void> resetEncryption(Injector *locator) {
    // QCoro tasks start at once, so the reset has already run when the caller receives the task;
    // the coroutine form only serves the hook's signature.
    locator->get<EncryptionService>()->reset();
    co_return;
}
} // namespace

void registerApplicationServices(Injector &locator) {
    locator.registerLazySingleton<NavigationService>([] {
        return std::make_shared<NavigationService>(
            [](QWidget *window, const QString &message) { return ui::AppSnackbar::show(window, message, true); });
    });

    // Each service these hooks reach is registered below; they look it up
    // when they run. The presence disconnect of a forced logout is the auth
    // wiring's default.
    AuthWiringExtras extras;
    // Both hooks must be set before the extras are moved into registerAuthServices; a hook
    // assigned afterwards would not reach it.
    extras.resetEncryption = [&locator] { return resetEncryption(&locator); };
    extras.teardownInMemory = accountTeardownHook(locator);
    registerAuthServices(locator, std::move(extras));
    registerRestServices(locator);
    registerEncryptionServices(locator);
    registerHistoryServices(locator);
    registerMediaServices(locator);
    // The factory asks for the message store and the archive, so building the chat list service
    // also builds these two, and with them the database key source, if they do not exist yet.
    locator.registerLazySingleton<ChatListService>([&locator] {
        return std::make_shared<ChatListService>(locator.get<ApiClient>(), locator.get<ScopedPrefs>(),
                                                 locator.get<MessageStore>(), locator.get<ArchiveService>());
    });
    chat::registerPendingSends(locator);
    registerSessionRecoveryService(locator);
    locator.registerLazySingleton<ChatMediaService>(
        [&locator] { return std::make_shared<ChatMediaService>(locator.get<ApiClient>()); });
    locator.registerLazySingleton<SafeSpaceService>(
        [&locator] { return std::make_shared<SafeSpaceService>(locator.get<ApiClient>()); });

    AccountExportExtras exportExtras;
    // The export's chat list comes from ChatListService: cachedChats answers directly, getChats
    // returns a task to await. Either call builds the service if it is not there yet.
    exportExtras.cachedChats = [&locator] { return locator.get<ChatListService>()->cachedChats(); };
    exportExtras.getChats = [&locator] { return locator.get<ChatListService>()->getChats(); };
    registerAccountExportService(locator, std::move(exportExtras));

    AccountSwitchExtras switchExtras;
    // The switch hooks resolve their service at each call, so a switch works on the locator's
    // shared instance, the same one the rest of the program uses.
    switchExtras.resetSessionRecovery = [&locator] { locator.get<SessionRecoveryService>()->reset(); };
    switchExtras.reloadIdentityDiskCache = [&locator] { locator.get<ChatListService>()->reloadDiskCache(); };
    chat::registerChatListController(locator);
    switchExtras.resetChatList = chat::chatListResetHook(locator);
    switchExtras.bindChatList = chat::chatListBindHook(locator);
    // Registers the inbox factory only. The two hooks below stay valid whether or not the inbox
    // has been built by the time of the switch.
    chat::registerSafespaceInbox(locator);
    switchExtras.resetSafespaceInbox = chat::safespaceInboxResetHook(locator);
    switchExtras.bindSafespaceInbox = chat::safespaceInboxBindHook(locator);
    // The last step for switchExtras: all six hooks above have to be in place, because the struct
    // is moved away here.
    registerAccountSwitchService(locator, std::move(switchExtras));
    registerWebSocketService(locator);
    registerPresenceService(locator);
    // The source is created by a function so that IdentityService is looked up only when the
    // notification service is built, not during this registration pass.
    registerNotificationService(
        locator, [&locator] { return std::make_shared<CachedIdentitySource>(locator.get<IdentityService>()); });
}

} // namespace cv
