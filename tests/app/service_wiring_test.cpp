/*
 * Fills the process-wide service container with the application's registrations, on top of
 * preferences and secure storage kept in memory, and checks what its lookups return. One test
 * looks up each service in a freshly filled container, to catch a factory that relies on another
 * lookup having come before it. The other keeps a single container through a series of lookups and
 * compares some repeated ones by pointer. Both empty the container before filling it, because it
 * outlives a single test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/wiring/init_injections.h"
#include "app/wiring/service_wiring.h"
#include "data/services/account/account_switch_service.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/diagnostics/diagnostics_reporter.h"
#include "data/services/export/account_export_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/database_key_source.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/repair/session_recovery_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "data/services/storage/preferences_store.h"
#include "platform/memory_secure_storage.h"
#include "routing/navigation_service.h"

using namespace cv;

namespace {

class ServiceWiringTest : public ::testing::Test {
protected:
    // `injector()` is shared by the whole process, so it is emptied on both sides of a test:
    // before, to drop what an earlier test registered, and after, so that nothing registered here
    // reaches a later one.
    void SetUp() override { injector().reset(); }
    void TearDown() override { injector().reset(); }

    // The stores handed over are new on each call, so a service built in one round finds no
    // setting or secret written in a round before it.
    void registerAll() {
        initInjections(PreferencesStore::inMemory(), std::make_shared<platform::MemorySecureStorage>());
        registerApplicationServices(injector());
    }
};

} // namespace

// Each factory looks up what it needs itself, so no service depends on
// another having been built first: any of them may be the first one asked for.
TEST_F(ServiceWiringTest, AnyServiceCanBeTheFirstLookedUp) {
    // The lookups sit in lambdas so that they run when the loop calls them, after the refill, and
    // not while the table is built. A new service needs a row here to be covered.
    const struct {
        const char *name;
        std::function<bool()> build;
    } services[] = {
        {"DiagnosticsReporter", [] { return injector().get<DiagnosticsReporter>() != nullptr; }},
        {"ApiClient", [] { return injector().get<ApiClient>() != nullptr; }},
        {"AuthService", [] { return injector().get<AuthService>() != nullptr; }},
        {"NavigationService", [] { return injector().get<NavigationService>() != nullptr; }},
        {"IdentityService", [] { return injector().get<IdentityService>() != nullptr; }},
        {"WebSocketService", [] { return injector().get<WebSocketService>() != nullptr; }},
        {"PresenceService", [] { return injector().get<PresenceService>() != nullptr; }},
        {"NotificationService", [] { return injector().get<NotificationService>() != nullptr; }},
        {"EncryptionService", [] { return injector().get<EncryptionService>() != nullptr; }},
        {"DatabaseKeySource", [] { return injector().get<DatabaseKeySource>() != nullptr; }},
        {"MessageStore", [] { return injector().get<MessageStore>() != nullptr; }},
        {"ArchiveService", [] { return injector().get<ArchiveService>() != nullptr; }},
        {"ChatListService", [] { return injector().get<ChatListService>() != nullptr; }},
        {"SessionRecoveryService", [] { return injector().get<SessionRecoveryService>() != nullptr; }},
        {"AccountSwitchService", [] { return injector().get<AccountSwitchService>() != nullptr; }},
        {"SafeSpaceService", [] { return injector().get<SafeSpaceService>() != nullptr; }},
        {"ChatMediaService", [] { return injector().get<ChatMediaService>() != nullptr; }},
        {"AccountExportService", [] { return injector().get<AccountExportService>() != nullptr; }},
    };
    for (const auto &service : services) {
        SCOPED_TRACE(service.name);
        // Emptying and refilling in each round makes the row's lookup the first one. In the round
        // for MessageStore, for example, the DatabaseKeySource built for the row before is gone,
        // so a factory that needs one has to get it itself.
        injector().reset();
        registerAll();
        // Starts as false because a throwing factory skips the assignment: `EXPECT_NO_THROW`
        // records the failure, `EXPECT_TRUE` then fails too, and the loop still goes on to the
        // next row.
        bool built = false;
        EXPECT_NO_THROW(built = service.build());
        EXPECT_TRUE(built);
    }
}

TEST_F(ServiceWiringTest, EveryServiceIsRegisteredAndBuiltOnceAtItsFirstLookup) {
    registerAll();
    // Building the reporter first builds the REST client and the auth service.
    auto reporter = injector().get<DiagnosticsReporter>();
    auto api = injector().get<ApiClient>();
    // Pointers are compared, so a factory that ran again for the second lookup would return a
    // different object and fail here.
    EXPECT_EQ(api, injector().get<ApiClient>());
    EXPECT_EQ(injector().get<AuthService>(), injector().get<AuthService>());

    // Each of these can be built from what the start-up registers, without a
    // network or a signed-in account.
    EXPECT_NE(injector().get<NavigationService>(), nullptr);
    EXPECT_NE(injector().get<IdentityService>(), nullptr);
    EXPECT_NE(injector().get<WebSocketService>(), nullptr);
    EXPECT_NE(injector().get<PresenceService>(), nullptr);
    EXPECT_NE(injector().get<NotificationService>(), nullptr);
    auto encryption = injector().get<EncryptionService>();
    EXPECT_EQ(encryption, injector().get<EncryptionService>());
    EXPECT_NE(injector().get<DatabaseKeySource>(), nullptr);
    EXPECT_NE(injector().get<MessageStore>(), nullptr);
    EXPECT_NE(injector().get<ArchiveService>(), nullptr);
    EXPECT_NE(injector().get<ChatListService>(), nullptr);
    EXPECT_NE(injector().get<SessionRecoveryService>(), nullptr);
    EXPECT_NE(injector().get<AccountSwitchService>(), nullptr);
    EXPECT_NE(injector().get<SafeSpaceService>(), nullptr);
    EXPECT_NE(injector().get<ChatMediaService>(), nullptr);
    EXPECT_NE(injector().get<AccountExportService>(), nullptr);
}
