#include <gtest/gtest.h>

#include "app/wiring/notifications_wiring.h"
#include "app/wiring/presence_registration.h"
#include "data/services/api/api_client.h"
#include "data/services/core/injector.h"
#include "data/services/core/logger.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "support/live/live_test_connection.h"

namespace cv {
namespace {

// A signed-out session: no token, and a refresh fails at once. That is enough to construct an
// ApiClient.
class NoSession : public ApiSession {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::nullopt; }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }
};

class Me : public CurrentIdentitySource {
public:
    std::optional<CurrentIdentity> currentIdentity() const override { return CurrentIdentity{"me", "Nova"}; }
};

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::resetForTests();
        injector().reset();
    }
    // Runs before the live member is destroyed, so the injector lets go of the services while
    // their connection still exists.
    void TearDown() override { injector().reset(); }
    test::LiveTestConnection live;
};

TEST_F(RegistrationTest, ServicesAreBuiltOnceAtTheirFirstLookup) {
    auto store = PreferencesStore::inMemory();
    injector().registerSingleton<ApiClient>(
        std::make_shared<ApiClient>(std::make_shared<NoSession>(), ApiClientHooks{}));
    injector().registerSingleton<WebSocketService>(live.service);
    injector().registerSingleton<PreferencesStore>(store);
    injector().registerSingleton<AccountManager>(
        std::make_shared<AccountManager>(std::make_shared<StorageScope>(), store));
    registerPresenceService(injector());
    registerNotificationService(injector(), [] { return std::make_shared<Me>(); });

    // Equality of shared pointers means the same object, so a second lookup must not build another
    // service.
    auto presence = injector().get<PresenceService>();
    EXPECT_EQ(presence, injector().get<PresenceService>());
    auto notifications = injector().get<NotificationService>();
    EXPECT_EQ(notifications, injector().get<NotificationService>());
    // Building the service does not initialise it; that remains a separate step.
    EXPECT_FALSE(notifications->isInitialized());
}

TEST_F(RegistrationTest, AClickWithoutNavigationIsLoggedNotFatal) {
    // SetUp() emptied the injector, so the pusher finds no navigation to hand the route to.
    LocatorRoutePusher pusher;
    EXPECT_NO_THROW(pusher.push("/roulette-chats"));
    EXPECT_TRUE(Logger::buffer().join('\n').contains("ERROR] No navigation for /roulette-chats"));
}

} // namespace
} // namespace cv
