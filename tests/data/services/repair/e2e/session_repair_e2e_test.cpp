/*
 * Runs session repair between three devices over a backend started in the same process. A test
 * fires the hook that a device's SessionRecoveryService gave to its crypto, moves the clock past
 * the request delay, and then looks at which device was told to reset which session. The recording
 * crypto does no encryption; its list of resets is the result.
 */
#include <gtest/gtest.h>

#include "config/app_config.h"
#include "core/backend_server.h"
#include "data/services/repair/session_recovery_service.h"
#include "support/live/fake_live_ports.h"
#include "support/task_runner.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::runTask;
using test::waitUntil;

class RecordingCrypto : public SessionRepairCrypto {
public:
    // Keeps the hook the repair service registers, so a test can call it in the place of a real
    // decryption failure.
    void setSessionResetHook(ResetHook h) override { hook = std::move(h); }
    QCoro::Task<bool> hasSession(QString, QString) override { co_return false; }
    QCoro::Task<void> resetSession(QString userUuid, QString deviceId) override {
        // Written as user/device, the form the checks compare with.
        resets.append(userUuid + "/" + deviceId);
        co_return;
    }
    ResetHook hook;
    QStringList resets;
};

// One signed-in device: its live connection and its session repair.
struct Device {
    Device(backend::BackendServer &server, const QString &account, const QString &deviceId) {
        const QString token = QString::fromStdString(server.context().issueSession(account)["access_token"]);
        live = std::make_shared<WebSocketService>(std::make_shared<test::FakeLiveTokens>(token, 600'000),
                                                  std::make_shared<test::FakeLiveDeviceIds>(deviceId),
                                                  std::make_shared<test::RecordingNavigator>());
        repair =
            std::make_unique<SessionRecoveryService>(live, crypto, std::make_shared<test::FakeLiveDeviceIds>(deviceId));
        // Repair starts before the connection opens, so it is already in place when the connection
        // comes up.
        repair->start();
        runTask(live->connect());
    }
    ~Device() {
        // The repair service goes first, while the connection it works on is still open.
        repair.reset();
        live->disconnect();
    }
    std::shared_ptr<RecordingCrypto> crypto = std::make_shared<RecordingCrypto>();
    std::shared_ptr<WebSocketService> live;
    std::unique_ptr<SessionRecoveryService> repair;
};

class SessionRepairThroughTheBroker : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is in place before the server and the devices start. The host can be set after
        // start() has succeeded, because the port is known from then on.
        Clock::setInstance(clock);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // Both accounts are entered before a test builds a Device, whose constructor asks the
        // backend for a session of its account.
        for (const QString uuid : {"ada", "bob"}) {
            backend::Account account;
            account.uuid = uuid;
            account.googleSub = "sub-" + uuid;
            server.state().accounts.insert(uuid, account);
        }
    }
    void TearDown() override { Clock::setInstance(nullptr); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentMSecsSinceEpoch());
    backend::BackendServer server{backend::BackendOptions{}};
};

TEST_F(SessionRepairThroughTheBroker, TheBrokenDeviceAsksAndOnlyTheNamedPeerDeviceDropsItsSession) {
    Device adaPhone(server, "ada", "ada-phone");
    Device bobLaptop(server, "bob", "bob-laptop");
    Device bobTablet(server, "bob", "bob-tablet");
    ASSERT_TRUE(waitUntil([&] {
        return adaPhone.live->isConnected() && bobLaptop.live->isConnected() && bobTablet.live->isConnected();
    }));
    // Bob's subscriptions reach the broker on their own sockets; ask again
    // until one request finds them in place.
    for (int attempt = 0; attempt < 5 && bobLaptop.crypto->resets.isEmpty(); ++attempt) {
        adaPhone.crypto->hook("bob", "bob-laptop");
        // The request waits kRequestDelayMs of application time before it leaves, so without this
        // step no round would send anything. The wait after it is real time, up to one second a
        // round.
        clock->advance(SessionRecoveryService::kRequestDelayMs);
        waitUntil([&] { return !bobLaptop.crypto->resets.isEmpty(); }, 1000);
    }
    ASSERT_FALSE(bobLaptop.crypto->resets.isEmpty());
    // Several rounds may have been needed and each can add a reset, so the first one is checked
    // and not the number.
    EXPECT_EQ(bobLaptop.crypto->resets.first(), "ada/ada-phone") << "the requester as the broker knows it";
    // The tablet belongs to the same account as the laptop, so this shows that the device id
    // decides and not just the user.
    EXPECT_TRUE(bobTablet.crypto->resets.isEmpty()) << "an order for another device of the account";
    EXPECT_TRUE(adaPhone.crypto->resets.isEmpty());
}

} // namespace
} // namespace cv
