#include <gtest/gtest.h>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/live/web_socket_service.h"
#include "support/live/fake_live_ports.h"
#include "support/live/fake_stomp_client.h"
#include "support/task_runner.h"
#include "util/async.h"
#include "util/clock.h"
#include "util/deferred.h"

namespace cv {
namespace {

using test::FakeLiveDeviceIds;
using test::FakeLiveTokens;
using test::FakeStompClient;
using test::RecordingNavigator;
using test::runTask;

// Log lines without their time and level prefix; the level is kept in front.
QStringList logMessages() {
    QStringList out;
    for (const QString &line : Logger::buffer()) {
        const qsizetype close = line.indexOf(QLatin1String("] "));
        if (line.startsWith('[') && close > 0) out.append(line.mid(10, close - 10) + ": " + line.mid(close + 2));
    }
    return out;
}

class WebSocketServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>();
        Clock::setInstance(clock);
        Logger::resetForTests();
        tokens = std::make_shared<FakeLiveTokens>();
        deviceIds = std::make_shared<FakeLiveDeviceIds>();
        navigator = std::make_shared<RecordingNavigator>();
        service = std::make_unique<WebSocketService>(tokens, deviceIds, navigator, [this](StompClientOptions o) {
            auto client = std::make_shared<FakeStompClient>(std::move(o));
            clients.push_back(client);
            return client;
        });
        QObject::connect(service->connectionFlag(), &ConnectionFlag::changed,
                         [this](bool value) { flagChanges.append(value); });
    }
    void TearDown() override {
        service.reset();
        clients.clear();
        Clock::setInstance(nullptr);
    }

    FakeStompClient &client() { return *clients.back(); }

    // connect, then the first attempt and its CONNECTED.
    void connectAndOpen() {
        runTask(service->connect());
        ASSERT_FALSE(clients.empty());
        runTask(client().attempt());
        client().open();
    }

    void queue(int count, const QString &prefix = "m") {
        for (int i = 0; i < count; ++i)
            service->send("/app/chat/7", prefix + QString::number(i), true, [this, i, prefix](SendDropReason reason) {
                dropped.append({prefix + QString::number(i), reason});
            });
    }

    std::vector<QString> bodiesSent(const FakeStompClient &c) {
        std::vector<QString> out;
        for (const auto &sent : c.sent)
            out.push_back(sent.body);
        return out;
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<FakeLiveTokens> tokens;
    std::shared_ptr<FakeLiveDeviceIds> deviceIds;
    std::shared_ptr<RecordingNavigator> navigator;
    std::vector<std::shared_ptr<FakeStompClient>> clients;
    std::unique_ptr<WebSocketService> service;
    QList<bool> flagChanges;
    QList<std::pair<QString, SendDropReason>> dropped;
};

// ---- Connecting ----

TEST_F(WebSocketServiceTest, ConnectHandsTheClientItsHeadersAndSettings) {
    runTask(service->connect());
    ASSERT_EQ(clients.size(), 1u);
    const auto &options = client().options;
    EXPECT_EQ(options.url, AppConfig::wsUrl());
    EXPECT_EQ(options.reconnectDelayMs, 5000);
    EXPECT_EQ(options.outgoingHeartbeatMs, 10000);
    EXPECT_EQ(options.incomingHeartbeatMs, 10000);
    EXPECT_EQ(
        *options.connectHeaders,
        (StompHeaderMap{{"Authorization", "Bearer token-1"}, {"X-Device-Id", "device-1"}, {"purpose", "presence"}}));
    EXPECT_EQ(*options.upgradeHeaders, (StompHeaderMap{{"Authorization", "Bearer token-1"}}));
    EXPECT_EQ(client().activations, 1);
    EXPECT_TRUE(logMessages().contains("DEBUG: WS connect requested (connected=false)"));

    // Each attempt takes a fresh token into the live header maps.
    tokens->token = "token-2";
    runTask(client().attempt());
    EXPECT_EQ(options.connectHeaders->at("Authorization"), "Bearer token-2");
    EXPECT_EQ(options.upgradeHeaders->at("Authorization"), "Bearer token-2");
    // Without a token the attempt goes ahead with the headers as they are.
    tokens->token.reset();
    runTask(client().attempt());
    EXPECT_EQ(options.connectHeaders->at("Authorization"), "Bearer token-2");
}

TEST_F(WebSocketServiceTest, TwoConnectsBeforeTheTokenArrivesMakeOneClient) {
    Deferred<void> gate;
    tokens->gate = gate;
    startDetached(service->connect(), "first");
    startDetached(service->connect(), "second");
    tokens->gate.reset();
    gate.resolve();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(client().activations, 1);
    EXPECT_EQ(tokens->calls, 1);
}

TEST_F(WebSocketServiceTest, ConnectWhileOpenDoesNothingAndLogsNothing) {
    connectAndOpen();
    const auto before = Logger::buffer().size();
    runTask(service->connect());
    EXPECT_EQ(clients.size(), 1u);
    EXPECT_EQ(Logger::buffer().size(), before);
}

TEST_F(WebSocketServiceTest, WithoutATokenConnectGivesUpAndALaterConnectTriesAgain) {
    tokens->token.reset();
    runTask(service->connect());
    EXPECT_TRUE(clients.empty());
    EXPECT_FALSE(service->isActive());
    EXPECT_TRUE(logMessages().contains("ERROR: WS connect aborted: no valid token"));
    tokens->token = "token-1";
    runTask(service->connect());
    EXPECT_EQ(clients.size(), 1u);
}

TEST_F(WebSocketServiceTest, AnUnavailableDeviceIdAbortsTheConnectWithoutRaising) {
    deviceIds->fail = true;
    EXPECT_NO_THROW(runTask(service->connect()));
    EXPECT_TRUE(clients.empty());
    EXPECT_FALSE(service->isActive());
    EXPECT_EQ(clock->pendingTimers(), 0u); // no token-refresh timer left behind
}

TEST_F(WebSocketServiceTest, ADisconnectWhileConnectWaitsForTheTokenAbandonsIt) {
    Deferred<void> gate;
    tokens->gate = gate;
    startDetached(service->connect(), "connect");
    service->disconnect();
    tokens->gate.reset();
    gate.resolve();
    EXPECT_TRUE(clients.empty());
    EXPECT_FALSE(service->isActive());
    // The next account's connect opens its own session with its own token.
    tokens->token = "token-of-next-account";
    runTask(service->connect());
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(client().options.connectHeaders->at("Authorization"), "Bearer token-of-next-account");
}

// ---- Listeners ----

TEST_F(WebSocketServiceTest, AListenerRegisteredBeforeConnectIsSubscribedAtTheFirstConnected) {
    QList<QByteArray> received;
    service->subscribe("/user/queue/messages", [&](const StompFrame &f) { received << f.body; });
    runTask(service->connect());
    EXPECT_TRUE(client().subscriptions.empty());
    client().open();
    EXPECT_EQ(client().subscribeCount("/user/queue/messages"), 1);
    EXPECT_TRUE(logMessages().contains("DEBUG: WS connected, resubscribing 1 destinations"));
    ASSERT_TRUE(client().deliver("/user/queue/messages", "{\"id\":1}"));
    EXPECT_EQ(received, QList<QByteArray>{"{\"id\":1}"});
}

TEST_F(WebSocketServiceTest, TwoListenersShareOneBrokerSubscription) {
    connectAndOpen();
    int first = 0;
    int second = 0;
    auto removeFirst = service->subscribe("/user/queue/typing", [&](const StompFrame &) { ++first; });
    auto removeSecond = service->subscribe("/user/queue/typing", [&](const StompFrame &) { ++second; });
    EXPECT_EQ(client().subscribeCount("/user/queue/typing"), 1);
    client().deliver("/user/queue/typing", "{}");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    removeFirst();
    EXPECT_TRUE(client().unsubscribed.isEmpty());
    removeSecond();
    EXPECT_EQ(client().unsubscribed, QStringList{"/user/queue/typing"});
    EXPECT_EQ(service->destinationCount(), 0);
}

TEST_F(WebSocketServiceTest, ASecondRegistrationOfTheSameOwnerReplacesTheFirst) {
    connectAndOpen();
    int oldCalls = 0;
    int newCalls = 0;
    int otherCalls = 0;
    auto removeOld = service->subscribe(
        "/user/queue/read", [&](const StompFrame &) { ++oldCalls; }, "partner-1");
    service->subscribe(
        "/user/queue/read", [&](const StompFrame &) { ++otherCalls; }, "partner-2");
    service->subscribe(
        "/user/queue/read", [&](const StompFrame &) { ++newCalls; }, "partner-1");
    EXPECT_EQ(client().subscribeCount("/user/queue/read"), 1);
    client().deliver("/user/queue/read", "{}");
    EXPECT_EQ(oldCalls, 0);
    EXPECT_EQ(newCalls, 1);
    EXPECT_EQ(otherCalls, 1);
    removeOld(); // already replaced: removes nothing
    client().deliver("/user/queue/read", "{}");
    EXPECT_EQ(newCalls, 2);
    EXPECT_TRUE(client().unsubscribed.isEmpty());
}

TEST_F(WebSocketServiceTest, ListenersWithoutOwnerAreNeverReplaced) {
    connectAndOpen();
    int calls = 0;
    service->subscribe("/user/queue/like", [&](const StompFrame &) { ++calls; });
    service->subscribe("/user/queue/like", [&](const StompFrame &) { ++calls; });
    client().deliver("/user/queue/like", "{}");
    EXPECT_EQ(calls, 2);
}

TEST_F(WebSocketServiceTest, ChangesDuringADeliveryTakeEffectFromTheNextFrame) {
    connectAndOpen();
    QStringList calls;
    WebSocketService::Unsubscribe removeSecond;
    service->subscribe("/user/queue/messages", [&](const StompFrame &) {
        calls << "first";
        if (removeSecond) removeSecond();
        service->subscribe(
            "/user/queue/messages", [&](const StompFrame &) { calls << "late"; }, "late");
    });
    removeSecond = service->subscribe("/user/queue/messages", [&](const StompFrame &) { calls << "second"; });
    client().deliver("/user/queue/messages", "{}");
    EXPECT_EQ(calls, (QStringList{"first", "second"}));
    calls.clear();
    client().deliver("/user/queue/messages", "{}");
    EXPECT_EQ(calls, (QStringList{"first", "late"}));
}

TEST_F(WebSocketServiceTest, AFailingListenerDoesNotKeepTheFrameFromTheOthers) {
    connectAndOpen();
    int calls = 0;
    service->subscribe("/user/queue/messages", [](const StompFrame &) { throw std::runtime_error("bad frame"); });
    service->subscribe("/user/queue/messages", [&](const StompFrame &) { ++calls; });
    EXPECT_NO_THROW(client().deliver("/user/queue/messages", "{}"));
    EXPECT_EQ(calls, 1);
}

TEST_F(WebSocketServiceTest, EveryReconnectSubscribesEachDestinationAndTheAdminQueueOnce) {
    auto removeGone = service->subscribe("/user/queue/gone", [](const StompFrame &) {});
    service->subscribe("/user/queue/messages", [](const StompFrame &) {});
    service->subscribe(
        "/user/queue/messages", [](const StompFrame &) {}, "a");
    service->subscribe("/topic/presence/u1", [](const StompFrame &) {});
    removeGone();
    connectAndOpen();
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        EXPECT_EQ(client().activeSubscriptions("/user/queue/messages"), 1);
        EXPECT_EQ(client().activeSubscriptions("/topic/presence/u1"), 1);
        EXPECT_EQ(client().activeSubscriptions("/user/queue/admin"), 1);
        EXPECT_EQ(client().subscribeCount("/user/queue/messages"), session);
        EXPECT_EQ(client().subscribeCount("/user/queue/admin"), session);
        EXPECT_EQ(client().subscribeCount("/user/queue/gone"), 0);
        client().transportError();
        clock->advance(5000);
        runTask(client().attempt());
        client().open();
    }
    // The order of the registry is kept.
    EXPECT_EQ(client().subscriptions[0].destination, "/user/queue/messages");
    EXPECT_EQ(client().subscriptions[1].destination, "/topic/presence/u1");
    EXPECT_EQ(client().subscriptions[2].destination, "/user/queue/admin");
}

TEST_F(WebSocketServiceTest, ARefusedBrokerSubscriptionIsLoggedAndRepeatedAtTheNextConnected) {
    runTask(service->connect());
    service->subscribe("/user/queue/crypto", [](const StompFrame &) {});
    client().refuseSubscribe = true;
    client().open();
    auto logs = logMessages();
    EXPECT_TRUE(logs.contains("ERROR: STOMP broker subscribe failed for /user/queue/crypto"));
    EXPECT_TRUE(logs.contains("ERROR: STOMP admin queue subscribe failed"));
    client().refuseSubscribe = false;
    client().open();
    EXPECT_EQ(client().activeSubscriptions("/user/queue/crypto"), 1);
}

TEST_F(WebSocketServiceTest, RegistrationsSurviveDisconnect) {
    int calls = 0;
    service->subscribe("/user/queue/messages", [&](const StompFrame &) { ++calls; });
    connectAndOpen();
    service->disconnect();
    EXPECT_EQ(client().unsubscribed, QStringList{"/user/queue/messages"});
    EXPECT_TRUE(client().sentDisconnect);
    EXPECT_TRUE(logMessages().contains("DEBUG: WS disconnect (transport torn down, 1 listeners preserved)"));
    connectAndOpen();
    ASSERT_EQ(clients.size(), 2u);
    client().deliver("/user/queue/messages", "{}");
    EXPECT_EQ(calls, 1);
}

// ---- Sending and the queue ----

TEST_F(WebSocketServiceTest, SendGoesOutWhileConnected) {
    connectAndOpen();
    service->send("/app/chat/7", "{\"type\":\"TEXT\"}", true);
    EXPECT_EQ(client().sent, (std::vector<FakeStompClient::Sent>{{"/app/chat/7", "{\"type\":\"TEXT\"}"}}));
    EXPECT_EQ(service->pendingSendCount(), 0);
}

TEST_F(WebSocketServiceTest, OfflineSendsWithoutQueueingAreDroppedAndReported) {
    service->send("/app/chat/7", "{\"type\":\"TYPING\"}", false, [&](SendDropReason reason) {
        dropped.append({"typing", reason});
    });
    EXPECT_EQ(service->pendingSendCount(), 0);
    EXPECT_TRUE(logMessages().contains("ERROR: WS send dropped (not connected): /app/chat/7"));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0].second, SendDropReason::NotConnected);
}

TEST_F(WebSocketServiceTest, AFailedSendDropsTheFlagAtOnceAndQueuesWhenAllowed) {
    connectAndOpen();
    client().failAllSends = true;
    service->send("/app/chat/7", "queued", true);
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(service->pendingSendCount(), 1);
    EXPECT_TRUE(logMessages().contains("ERROR: WS send failed (connection lost): /app/chat/7"));
    EXPECT_TRUE(logMessages().contains("DEBUG: WS queued send for later: /app/chat/7 (1 queued)"));

    client().failAllSends = false;
    client().open();
    EXPECT_EQ(bodiesSent(client()), std::vector<QString>{"queued"});

    client().failAllSends = true;
    service->send("/app/read/7", "lost", false, [&](SendDropReason reason) { dropped.append({"lost", reason}); });
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0].second, SendDropReason::ConnectionLost);
}

TEST_F(WebSocketServiceTest, TheQueueKeepsTheLastHundredAndReportsTheOnePushedOut) {
    queue(101);
    EXPECT_EQ(service->pendingSendCount(), 100);
    EXPECT_TRUE(logMessages().contains("DEBUG: WS queued send for later: /app/chat/7 (100 queued)"));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped[0], (std::pair<QString, SendDropReason>{"m0", SendDropReason::QueueFull}));

    connectAndOpen();
    std::vector<QString> expected;
    for (int i = 1; i <= 100; ++i)
        expected.push_back("m" + QString::number(i));
    EXPECT_EQ(bodiesSent(client()), expected);
    EXPECT_EQ(service->pendingSendCount(), 0);
    EXPECT_EQ(dropped.size(), 1);
}

TEST_F(WebSocketServiceTest, DisconnectEmptiesTheQueueAndReportsEveryFrame) {
    queue(3);
    service->disconnect();
    EXPECT_EQ(service->pendingSendCount(), 0);
    ASSERT_EQ(dropped.size(), 3);
    for (const auto &[body, reason] : dropped)
        EXPECT_EQ(reason, SendDropReason::Disconnected);
    connectAndOpen();
    EXPECT_TRUE(client().sent.empty());
}

TEST_F(WebSocketServiceTest, AFrameFailingDuringTheFlushGoesToTheBack) {
    service->send("/app/chat/1", "a", true);
    service->send("/app/chat/2", "b", true);
    service->send("/app/chat/3", "c", true);
    runTask(service->connect());
    runTask(client().attempt());
    client().failSendsTo = "/app/chat/2";
    client().open();
    EXPECT_EQ(bodiesSent(client()), (std::vector<QString>{"a", "c"}));
    EXPECT_EQ(service->pendingSendCount(), 1);
    EXPECT_TRUE(logMessages().contains("ERROR: WS flush failed, re-queueing: /app/chat/2"));
    EXPECT_TRUE(dropped.isEmpty());
    // The next CONNECTED flushes it.
    client().failSendsTo.clear();
    client().open();
    EXPECT_EQ(bodiesSent(client()), (std::vector<QString>{"a", "c", "b"}));
}

TEST_F(WebSocketServiceTest, AReconnectFlushesWhatWasQueuedWhileDown) {
    connectAndOpen();
    client().transportError();
    clock->advance(2500);
    EXPECT_FALSE(service->isConnected());
    queue(2);
    EXPECT_TRUE(client().sent.empty());
    clock->advance(2500);
    runTask(client().attempt());
    client().open();
    EXPECT_EQ(bodiesSent(client()), (std::vector<QString>{"m0", "m1"}));
}

// ---- The connection flag ----

TEST_F(WebSocketServiceTest, TheFlagRidesOutAShortOutage) {
    connectAndOpen();
    ASSERT_TRUE(service->isConnected());
    flagChanges.clear();
    client().transportError("Connection reset");
    EXPECT_TRUE(logMessages().contains("ERROR: WS error"));
    clock->advance(2000);
    client().open();
    clock->advance(10000);
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(flagChanges.size(), 0);
}

TEST_F(WebSocketServiceTest, TheFlagDropsTwoAndAHalfSecondsAfterATransportError) {
    connectAndOpen();
    flagChanges.clear();
    client().transportError();
    clock->advance(2499);
    EXPECT_TRUE(service->isConnected());
    clock->advance(1);
    EXPECT_FALSE(service->isConnected());
    EXPECT_EQ(flagChanges, QList<bool>{false});
    // The client's retry comes only after 5 s: the flag is down by then.
    clock->advance(2500);
    runTask(client().attempt());
    client().open();
    EXPECT_TRUE(service->isConnected());
}

TEST_F(WebSocketServiceTest, ASocketClosedWithoutErrorLeavesTheFlagUp) {
    connectAndOpen();
    client().closeWithoutError();
    clock->advance(60000);
    EXPECT_TRUE(service->isConnected());
}

TEST_F(WebSocketServiceTest, DisconnectDropsTheFlagAtOnce) {
    connectAndOpen();
    service->disconnect();
    EXPECT_FALSE(service->isConnected());
    EXPECT_FALSE(service->hasClient());
    // Its receipt comes later and changes nothing.
    client().receiveDisconnectReceipt();
    EXPECT_TRUE(logMessages().contains("DEBUG: WS transport disconnected"));
    EXPECT_EQ(clock->pendingTimers(), 0u);
}

// ---- Reconnecting before the token expires ----

struct RefreshCase {
    const char *name;
    std::optional<qint64> remainingMs;
    std::optional<qint64> expectedDelayMs;
};

class TokenRefreshTimerTest : public WebSocketServiceTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(TokenRefreshTimerTest, ReconnectsAtTheExpectedTime) {
    tokens->remainingMs = GetParam().remainingMs;
    connectAndOpen();
    if (!GetParam().expectedDelayMs) {
        clock->advance(24 * 3600 * 1000);
        EXPECT_EQ(clients.size(), 1u);
        return;
    }
    clock->advance(*GetParam().expectedDelayMs - 1);
    EXPECT_EQ(clients.size(), 1u);
    clock->advance(1);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(logMessages().contains("DEBUG: WS token-refresh reconnect"));
    EXPECT_EQ(clients[0]->deactivations, 1);
    EXPECT_TRUE(clients[1]->active);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, TokenRefreshTimerTest,
                         ::testing::Values(RefreshCase{"ten_minutes", 600'000, 570'000},
                                           RefreshCase{"twenty_seconds", 20'000, 1000},
                                           RefreshCase{"exactly_thirty_seconds", 30'000, 1000},
                                           RefreshCase{"thirty_one_seconds", 31'000, 1000},
                                           RefreshCase{"already_expired", -5'000, 1000},
                                           RefreshCase{"unreadable", std::nullopt, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebSocketServiceTest, ATokenRefreshReconnectKeepsFlagQueueAndListeners) {
    tokens->remainingMs = 600'000;
    int received = 0;
    service->subscribe("/user/queue/messages", [&](const StompFrame &) { ++received; });
    queue(2);
    runTask(service->connect());
    runTask(client().attempt());
    client().failAllSends = true; // the flush puts both back: still queued under an open session
    client().open();
    ASSERT_EQ(service->pendingSendCount(), 2);
    flagChanges.clear();
    tokens->token = "token-2";
    clock->advance(570'000);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_TRUE(clients[0]->sentDisconnect);
    EXPECT_EQ(clients[1]->options.connectHeaders->at("Authorization"), "Bearer token-2");
    // The old session's receipt starts the drop; the new CONNECTED stops it.
    clients[0]->receiveDisconnectReceipt();
    clock->advance(2000);
    runTask(clients[1]->attempt());
    clients[1]->open();
    clock->advance(5000);
    EXPECT_EQ(flagChanges.size(), 0);
    EXPECT_TRUE(service->isConnected());
    EXPECT_EQ(bodiesSent(*clients[1]), (std::vector<QString>{"m0", "m1"}));
    clients[1]->deliver("/user/queue/messages", "{}");
    EXPECT_EQ(received, 1);
    EXPECT_TRUE(dropped.isEmpty());
}

TEST_F(WebSocketServiceTest, ALateReceiptOfTheOldSessionLeavesTheNewSessionsFlagAlone) {
    tokens->remainingMs = 600'000;
    connectAndOpen();
    clock->advance(570'000);
    ASSERT_EQ(clients.size(), 2u);
    runTask(clients[1]->attempt());
    clients[1]->open();
    clients[0]->receiveDisconnectReceipt();
    clock->advance(5000);
    EXPECT_TRUE(service->isConnected());
}

TEST_F(WebSocketServiceTest, DisconnectCancelsTheTokenRefresh) {
    tokens->remainingMs = 600'000;
    connectAndOpen();
    service->disconnect();
    clock->advance(3'600'000);
    EXPECT_EQ(clients.size(), 1u);
    EXPECT_FALSE(service->isActive());
}

// ---- The administrative queue ----

struct AdminCase {
    const char *name;
    QByteArray body;
    QStringList routes;
    QStringList reviews;
    QString log;
};

class AdminQueueTest : public WebSocketServiceTest, public ::testing::WithParamInterface<AdminCase> {};

TEST_P(AdminQueueTest, HandlesTheFrame) {
    connectAndOpen();
    QStringList reviews;
    QObject::connect(service->rejectedPhotoReviews(), &TextBroadcast::emitted,
                     [&](const QString &review) { reviews << review; });
    ASSERT_TRUE(client().deliver("/user/queue/admin", GetParam().body));
    EXPECT_EQ(navigator->routes, GetParam().routes);
    EXPECT_EQ(reviews, GetParam().reviews);
    if (!GetParam().log.isEmpty()) {
        EXPECT_TRUE(logMessages().contains(GetParam().log)) << logMessages().join("\n").toStdString();
    }
    EXPECT_TRUE(service->isConnected());
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AdminQueueTest,
    ::testing::Values(
        AdminCase{"banned", R"({"type":"ACCOUNT_BANNED"})", {"/banned"}, {}, "DEBUG: WS received ACCOUNT_BANNED"},
        AdminCase{"unbanned", R"({"type":"ACCOUNT_UNBANNED"})", {"/"}, {}, "DEBUG: WS received ACCOUNT_UNBANNED"},
        AdminCase{"identity_deleted",
                  R"({"type":"IDENTITY_DELETED"})",
                  {"/identity-removed"},
                  {},
                  "DEBUG: WS received IDENTITY_DELETED"},
        AdminCase{"photo_rejected", R"({"type":"PHOTO_REJECTED","review_uuid":"r-1"})", {}, {"r-1"}, ""},
        AdminCase{"photo_rejected_without_review", R"({"type":"PHOTO_REJECTED"})", {}, {}, ""},
        AdminCase{"photo_rejected_with_null_review", R"({"type":"PHOTO_REJECTED","review_uuid":null})", {}, {}, ""},
        AdminCase{"review_not_text",
                  R"({"type":"PHOTO_REJECTED","review_uuid":5})",
                  {},
                  {},
                  "ERROR: Admin message parse failed"},
        AdminCase{"unknown_type", R"({"type":"SOMETHING_NEW"})", {}, {}, ""},
        AdminCase{"lower_case_type", R"({"type":"account_banned"})", {}, {}, ""},
        AdminCase{"not_json", "not json", {}, {}, "ERROR: Admin message parse failed"},
        AdminCase{"empty_body", "", {}, {}, "ERROR: Admin message parse failed"},
        AdminCase{"json_array", "[1,2]", {}, {}, "ERROR: Admin message parse failed"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebSocketServiceTest, TheAdminQueueIsNotPartOfTheRegistry) {
    connectAndOpen();
    EXPECT_EQ(service->destinationCount(), 0);
    EXPECT_EQ(client().activeSubscriptions("/user/queue/admin"), 1);
}

} // namespace
} // namespace cv
