// The service on the real STOMP client against the fake broker: the whole
// road from connect to a dropped connection that comes back and flushes.

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "data/services/live/web_socket_service.h"
#include "fake_stomp_broker.h"
#include "support/live/fake_live_ports.h"
#include "support/task_runner.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::FakeLiveDeviceIds;
using test::FakeLiveTokens;
using test::FakeStompBroker;
using test::runTask;
using test::waitUntil;

class WebSocketServiceBrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>();
        Clock::setInstance(clock);
        previousHost = AppConfig::host();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(broker.url().port()));
        service = std::make_unique<WebSocketService>(std::make_shared<FakeLiveTokens>(),
                                                     std::make_shared<FakeLiveDeviceIds>(), nullptr);
    }
    void TearDown() override {
        service.reset();
        AppConfig::setHost(previousHost);
        Clock::setInstance(nullptr);
    }

    std::shared_ptr<ManualClock> clock;
    FakeStompBroker broker;
    QString previousHost;
    std::unique_ptr<WebSocketService> service;
};

TEST_F(WebSocketServiceBrokerTest, ADroppedConnectionComesBackAndFlushesTheQueue) {
    QList<QByteArray> received;
    service->subscribe(
        "/user/queue/messages", [&](const StompFrame &frame) { received << frame.body; }, "chat-1");
    runTask(service->connect());
    ASSERT_TRUE(waitUntil([&] { return service->isConnected(); }));

    ASSERT_EQ(broker.sessionCount(), 1);
    EXPECT_EQ(broker.session(0).request.rawHeader("Authorization"), "Bearer token-1");
    const auto connect = broker.received(0, "CONNECT").at(0);
    EXPECT_EQ(connect.header("Authorization"), QString("Bearer token-1"));
    EXPECT_EQ(connect.header("X-Device-Id"), QString("device-1"));
    EXPECT_EQ(connect.header("purpose"), QString("presence"));
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SUBSCRIBE").size() == 2; }));
    EXPECT_EQ(broker.received(0, "SUBSCRIBE")[0].header("destination"), QString("/user/queue/messages"));
    EXPECT_EQ(broker.received(0, "SUBSCRIBE")[1].header("destination"), QString("/user/queue/admin"));
    ASSERT_TRUE(broker.deliver(0, "/user/queue/messages", "{\"id\":\"1\"}"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));

    // The server goes away; a queueable send made meanwhile waits.
    broker.closeSession(0);
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    QCoreApplication::processEvents();
    QList<SendDropReason> drops;
    service->send("/app/chat/7", "{\"type\":\"TEXT\"}", true, [&](SendDropReason r) { drops << r; });
    service->send("/app/chat/7", "{\"type\":\"TYPING\"}", false, [&](SendDropReason r) { drops << r; });
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(service->pendingSendCount(), 1);
    EXPECT_EQ(drops, QList<SendDropReason>{SendDropReason::NotConnected});

    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return service->isConnected() && broker.sessionCount() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return broker.received(1, "SEND").size() == 1; }));
    EXPECT_EQ(broker.received(1, "SEND")[0].body, "{\"type\":\"TEXT\"}");
    EXPECT_EQ(broker.received(1, "SUBSCRIBE").size(), 2u);
    ASSERT_TRUE(broker.deliver(1, "/user/queue/messages", "{\"id\":\"2\"}"));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));

    service->disconnect();
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    EXPECT_EQ(broker.received(1, "UNSUBSCRIBE").size(), 1u);
    EXPECT_EQ(broker.received(1, "DISCONNECT").size(), 1u);
}

} // namespace
} // namespace cv
