/*
 * Runs the STOMP client against the fake broker over a real local socket, while its heart-beats,
 * retries and timeouts follow a manual clock. A test sets the broker's answers first, then starts
 * the client, because CONNECT is answered as soon as it arrives. Network progress needs the event
 * loop, through waitUntil or processEvents; timers need clock->advance. The client's callbacks
 * write to counters and lists in the fixture, which the tests compare with the frames the broker
 * recorded.
 */
#include <gtest/gtest.h>

#include "data/services/live/web_socket_stomp_client.h"
#include "fake_stomp_broker.h"
#include "support/task_runner.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::FakeStompBroker;
using test::waitUntil;

QCoro::Task<void> nothingToPrepare() { co_return; }

class StompClientTest : public ::testing::Test {
protected:
    // The manual clock is installed before a test creates its client, so the timers can be driven
    // by advance().
    void SetUp() override {
        clock = std::make_shared<ManualClock>();
        Clock::setInstance(clock);
    }
    void TearDown() override {
        // The client is let go while the manual clock it was started under is still the installed
        // one.
        client.reset();
        Clock::setInstance(nullptr);
    }

    // Returns right after activate(), with no connection yet. Tests that need an open STOMP
    // session use startConnected(), which waits for it.
    void start(StompDecoderLimits limits = {}) {
        StompClientOptions options;
        options.url = broker.url().toString();
        options.decoderLimits = limits;
        (*options.connectHeaders)["purpose"] = "presence";
        (*options.connectHeaders)["Authorization"] = "Bearer token-1";
        (*options.upgradeHeaders)["Authorization"] = "Bearer token-1";
        // Runs before each connection attempt, so attempts also counts the tries that never reach
        // the broker.
        options.beforeConnect = [this] {
            ++attempts;
            return nothingToPrepare();
        };
        options.onConnect = [this](const StompFrame &) { ++connects; };
        options.onDisconnect = [this] { ++disconnectReceipts; };
        options.onWebSocketError = [this](const QString &error) { errors.append(error); };
        options.onStompError = [this](const StompFrame &frame) { stompErrors.append(frame.headerOr("message")); };
        client = WebSocketStompClient::create(options);
        client->activate();
    }

    void startConnected(StompDecoderLimits limits = {}) {
        start(limits);
        ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }));
    }

    std::shared_ptr<ManualClock> clock;
    FakeStompBroker broker;
    std::shared_ptr<WebSocketStompClient> client;
    // attempts rises with every try and connects only once a STOMP session opens: a server that
    // refuses four tries leaves them at 4 and 0.
    int attempts = 0;
    int connects = 0;
    int disconnectReceipts = 0;
    QStringList errors;
    QStringList stompErrors;
};

TEST_F(StompClientTest, ConnectsWithTheGivenHeadersOnBothLevels) {
    startConnected();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(connects, 1);
    ASSERT_EQ(broker.sessionCount(), 1);
    // Authorization travels twice, in the HTTP upgrade request and in the CONNECT frame, and each
    // level has its own option, so both are checked.
    EXPECT_EQ(broker.session(0).request.rawHeader("Authorization"), "Bearer token-1");
    auto connectFrames = broker.received(0, "CONNECT");
    ASSERT_EQ(connectFrames.size(), 1u);
    const auto &frame = connectFrames[0];
    EXPECT_EQ(frame.header("accept-version"), QString("1.0,1.1,1.2"));
    EXPECT_EQ(frame.header("heart-beat"), QString("10000,10000"));
    EXPECT_EQ(frame.header("purpose"), QString("presence"));
    EXPECT_EQ(frame.header("Authorization"), QString("Bearer token-1"));
    EXPECT_EQ(frame.header("host"), QString("127.0.0.1"));
}

// CONNECT headers are not escaped in STOMP, so this line break would end the value and make
// login:someone-else a header of its own. The client reports an error and closes the socket
// instead of writing the frame.
TEST_F(StompClientTest, AHeaderValueWithALineBreakNeverReachesTheBroker) {
    StompClientOptions options;
    options.url = broker.url().toString();
    (*options.connectHeaders)["Authorization"] = "Bearer x\nlogin:someone-else";
    options.onWebSocketError = [this](const QString &error) { errors.append(error); };
    client = WebSocketStompClient::create(options);
    client->activate();
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    // The session count matters here: openSessions() is also 0 before the socket has been
    // accepted, and session(0) would then throw.
    ASSERT_TRUE(waitUntil([&] { return broker.sessionCount() == 1 && broker.openSessions() == 0; }));
    EXPECT_TRUE(broker.session(0).frames.empty());
    EXPECT_FALSE(client->isConnected());
}

// The version and heart-beat header the broker answers with, and the intervals in milliseconds the
// client should settle on; 0 means that direction is off.
struct HeartbeatCase {
    const char *name;
    QString version;
    QString serverHeartbeat;
    int outgoing;
    int incoming;
};

class StompHeartbeatNegotiation : public StompClientTest, public ::testing::WithParamInterface<HeartbeatCase> {};

// The client offers 10000,10000. The server's first number is what it can send, its second what it
// wants to receive, so the second decides the outgoing interval and the first the incoming one.
// With 5000,20000 outgoing is max(10000, 20000) = 20000 and incoming is max(10000, 5000) = 10000.
// A zero switches its direction off, whatever the other side offers.
TEST_P(StompHeartbeatNegotiation, TakesTheLargerOfWhatBothSidesAsk) {
    broker.version = GetParam().version;
    broker.heartbeat = GetParam().serverHeartbeat;
    startConnected();
    EXPECT_EQ(client->outgoingHeartbeatMs(), GetParam().outgoing);
    EXPECT_EQ(client->incomingHeartbeatMs(), GetParam().incoming);
}

// Heart-beats came with STOMP 1.1, so version 1.0, or no version header at all, gives 0 and 0 even
// when the server offers intervals. Values that are not numbers also count as 0.
INSTANTIATE_TEST_SUITE_P(Versions, StompHeartbeatNegotiation,
                         ::testing::Values(HeartbeatCase{"v12_equal", "1.2", "10000,10000", 10000, 10000},
                                           HeartbeatCase{"v12_server_slower", "1.2", "5000,20000", 20000, 10000},
                                           HeartbeatCase{"v11_server_sends_only", "1.1", "30000,0", 0, 30000},
                                           HeartbeatCase{"v12_none", "1.2", "0,0", 0, 0},
                                           HeartbeatCase{"v12_malformed", "1.2", "x,y", 0, 0},
                                           HeartbeatCase{"v10_none", "1.0", "10000,10000", 0, 0},
                                           HeartbeatCase{"no_version_is_v10", "", "10000,10000", 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StompClientTest, SendsHeartbeatsAtTheNegotiatedInterval) {
    // The broker wants heart-beats but promises none, so only the outgoing timer runs and its
    // silence cannot end the connection.
    broker.heartbeat = "0,10000";
    startConnected();
    const auto before = broker.session(0).decoder.heartbeats();
    clock->advance(9999);
    // Gives a heart-beat sent too early the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.session(0).decoder.heartbeats(), before);
    clock->advance(1);
    EXPECT_TRUE(waitUntil([&] { return broker.session(0).decoder.heartbeats() == before + 1; }));
    clock->advance(10000);
    EXPECT_TRUE(waitUntil([&] { return broker.session(0).decoder.heartbeats() == before + 2; }));
}

TEST_F(StompClientTest, ASilentServerIsDroppedAndRetriedAfterTheDelay) {
    // The reverse direction: the server promises a sign of life every 10000 ms and wants none
    // back.
    broker.heartbeat = "10000,0";
    startConnected();
    // Silence up to twice the interval is tolerated.
    clock->advance(20000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(client->isConnected());
    clock->advance(10000);
    // Checked without a wait: the drop happens inside advance(), at 30000 ms of silence. The
    // broker learns of it only through the event loop, hence the wait further down.
    EXPECT_FALSE(client->isConnected());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("heart-beat"));
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    // The retry delay is 5000 ms from the drop: nothing may happen at 4999, and the next
    // millisecond starts the second attempt.
    clock->advance(4999);
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.sessionCount(), 1);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }));
    EXPECT_EQ(broker.sessionCount(), 2);
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(connects, 2);
}

// Five steps of 15000 ms make 75000 ms, far beyond the tolerated silence, but no single gap
// exceeds 20000 ms. The connection survives only if each MESSAGE restarts the count.
TEST_F(StompClientTest, ServerFramesCountAsSignsOfLife) {
    broker.heartbeat = "10000,0";
    startConnected();
    int received = 0;
    client->subscribe("/user/queue/messages", [&](const StompFrame &) { ++received; });
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SUBSCRIBE").size() == 1; }));
    for (int i = 1; i <= 5; ++i) {
        clock->advance(15000);
        ASSERT_TRUE(broker.deliver(0, "/user/queue/messages", "{}"));
        // The client must have read the message before the clock moves again; otherwise two steps
        // would add up to 30000 ms of silence.
        ASSERT_TRUE(waitUntil([&] { return received == i; }));
    }
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StompClientTest, SubscriptionsReceiveTheirMessagesUntilUnsubscribed) {
    startConnected();
    QList<QByteArray> first;
    QList<QByteArray> second;
    auto unsubscribeFirst = client->subscribe("/user/queue/messages", [&](const StompFrame &f) { first << f.body; });
    client->subscribe("/user/queue/typing", [&](const StompFrame &f) { second << f.body; });
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SUBSCRIBE").size() == 2; }));
    auto subscribes = broker.received(0, "SUBSCRIBE");
    // The ids must differ because a MESSAGE names its subscription by id, and that decides which
    // callback runs.
    EXPECT_NE(subscribes[0].header("id"), subscribes[1].header("id"));

    ASSERT_TRUE(broker.deliver(0, "/user/queue/messages", "{\"id\":1}"));
    ASSERT_TRUE(broker.deliver(0, "/user/queue/typing", "{}"));
    ASSERT_TRUE(waitUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_EQ(first[0], "{\"id\":1}");

    unsubscribeFirst();
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "UNSUBSCRIBE").size() == 1; }));
    EXPECT_EQ(broker.received(0, "UNSUBSCRIBE")[0].header("id"), subscribes[0].header("id"));
    // A MESSAGE that was on its way still finds no callback.
    broker.sendFrame(0, {"MESSAGE", {{"subscription", *subscribes[0].header("id")}}, "late"});
    // The late frame above is built by hand, since deliver() finds no live subscription after the
    // UNSUBSCRIBE. This message follows it on the same socket, so once it has arrived the late one
    // has been handled too and the unchanged count is conclusive.
    ASSERT_TRUE(broker.deliver(0, "/user/queue/typing", "{}"));
    ASSERT_TRUE(waitUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(first.size(), 1);
    unsubscribeFirst(); // a second call sends nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.received(0, "UNSUBSCRIBE").size(), 1u);
}

TEST_F(StompClientTest, SendWritesTheDestinationAndTheTextBody) {
    startConnected();
    client->send("/app/chat/42", QString::fromUtf8("{\"text\":\"h\xc3\xa9\"}"));
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SEND").size() == 1; }));
    auto frame = broker.received(0, "SEND")[0];
    EXPECT_EQ(frame.header("destination"), QString("/app/chat/42"));
    EXPECT_EQ(frame.body, QByteArray("{\"text\":\"h\xc3\xa9\"}"));
    // The length counts UTF-8 bytes, not characters: é takes two, so this text of 13 characters
    // gives 14.
    EXPECT_EQ(frame.header("content-length"), QString::number(frame.body.size()));
}

// The socket is open and CONNECT was sent, but without CONNECTED there is no STOMP session. Both
// calls throw in that state instead of queueing the work for later.
TEST_F(StompClientTest, WithoutASessionSubscribeAndSendRaise) {
    broker.answerConnect = false;
    start();
    ASSERT_TRUE(waitUntil([&] { return broker.sessionCount() == 1 && broker.received(0, "CONNECT").size() == 1; }));
    EXPECT_THROW(client->send("/app/chat/1", "x"), StompNotConnected);
    EXPECT_THROW(client->subscribe("/user/queue/messages", [](const StompFrame &) {}), StompNotConnected);
}

TEST_F(StompClientTest, DeactivateWaitsForTheReceiptEvenWhenTheOwnerLetGo) {
    startConnected();
    client->deactivate();
    // Drops the fixture's pointer while the DISCONNECT is still unanswered. The client has to stay
    // alive by itself until the RECEIPT arrives, or onDisconnect would not run.
    client.reset();
    ASSERT_TRUE(waitUntil([&] { return disconnectReceipts == 1; }));
    auto disconnects = broker.received(0, "DISCONNECT");
    ASSERT_EQ(disconnects.size(), 1u);
    EXPECT_TRUE(disconnects[0].header("receipt").has_value());
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    // Twelve times the retry delay: a deactivated client must not open a second session.
    clock->advance(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.sessionCount(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StompClientTest, DeactivateClosesWhenNoReceiptComes) {
    broker.answerDisconnect = false;
    startConnected();
    client->deactivate();
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "DISCONNECT").size() == 1; }));
    // Without a RECEIPT only this timeout closes the socket, and onDisconnect stays silent because
    // it reports a receipt, not a close.
    clock->advance(WebSocketStompClient::kDisconnectReceiptTimeoutMs);
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    EXPECT_EQ(disconnectReceipts, 0);
    EXPECT_FALSE(client->isConnected());
}

TEST_F(StompClientTest, AfterDeactivationNoMessageReachesASubscription) {
    // With the automatic answer off, the test can place a MESSAGE between the DISCONNECT and its
    // RECEIPT.
    broker.answerDisconnect = false;
    startConnected();
    int received = 0;
    client->subscribe("/user/queue/messages", [&](const StompFrame &) { ++received; });
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SUBSCRIBE").size() == 1; }));
    client->deactivate();
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "DISCONNECT").size() == 1; }));
    // Succeeds because the client sent no UNSUBSCRIBE, so for the broker the subscription is still
    // live.
    ASSERT_TRUE(broker.deliver(0, "/user/queue/messages", "{}"));
    broker.sendFrame(0, {"RECEIPT", {{"receipt-id", *broker.received(0, "DISCONNECT")[0].header("receipt")}}, {}});
    // The RECEIPT was sent after the MESSAGE on the same socket, so when it is handled the message
    // has already been passed over.
    ASSERT_TRUE(waitUntil([&] { return disconnectReceipts == 1; }));
    EXPECT_EQ(received, 0);
}

// No STOMP session exists before CONNECTED, so there is nothing to end with a DISCONNECT: the
// client just closes the socket, reports no error and does not retry.
TEST_F(StompClientTest, DeactivateBeforeTheSessionOpensClosesWithoutDisconnect) {
    broker.answerConnect = false;
    start();
    ASSERT_TRUE(waitUntil([&] { return broker.sessionCount() == 1 && broker.received(0, "CONNECT").size() == 1; }));
    client->deactivate();
    ASSERT_TRUE(waitUntil([&] { return broker.openSessions() == 0; }));
    EXPECT_TRUE(broker.received(0, "DISCONNECT").empty());
    clock->advance(60000);
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.sessionCount(), 1);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StompClientTest, ALostConnectionIsRetriedFiveSecondsLaterWithAFreshBeforeConnect) {
    startConnected();
    broker.closeSession(0);
    // The client must notice the loss before the clock moves, because the 5000 ms run from that
    // moment.
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    QCoreApplication::processEvents();
    clock->advance(4999);
    QCoreApplication::processEvents();
    EXPECT_EQ(broker.sessionCount(), 1);
    clock->advance(1);
    ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(connects, 2);
    // A connection closed by the broker is no answer to a DISCONNECT, so the receipt callback must
    // not run.
    EXPECT_EQ(disconnectReceipts, 0);
}

// The ERROR frame goes to onStompError with its message header, and the session then ends like a
// lost connection, with a new attempt after 5000 ms.
TEST_F(StompClientTest, AnErrorFrameEndsTheSessionAndTheClientRetries) {
    startConnected();
    broker.sendFrame(0, {"ERROR", {{"message", "Invalid token"}}, {}});
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    EXPECT_EQ(stompErrors, QStringList{"Invalid token"});
    clock->advance(5000);
    ASSERT_TRUE(waitUntil([&] { return client->isConnected(); }));
    EXPECT_EQ(broker.sessionCount(), 2);
}

TEST_F(StompClientTest, AProtocolViolationIsATransportError) {
    startConnected();
    // STOMP defines no \t escape, so the header value is invalid. The 16 bytes cover the command,
    // the header and the blank line; the appended zero byte ends the frame, so it is complete and
    // only the escape is wrong.
    broker.sendRaw(0, QByteArray("MESSAGE\nbad:\\t\n\n", 16) + QByteArray(1, '\0'));
    ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors[0].startsWith("STOMP protocol error"));
}

// How far one WebSocket message exceeds maxFrameBytes(), and whether the connection should survive
// it.
struct MessageSizeCase {
    const char *name;
    qsizetype bytesOverTheLargestFrame;
    bool connectionKept;
};

class StompMessageSizeLimit : public StompClientTest, public ::testing::WithParamInterface<MessageSizeCase> {};

// The limits given to the decoder also bound what the socket accepts as one message. A block of
// maxFrameBytes() newlines must pass and one byte more must end the connection.
TEST_P(StompMessageSizeLimit, TheSocketTakesNoMessageLargerThanTheLargestFrame) {
    StompDecoderLimits limits;
    limits.maxHeaderBytes = 256;
    limits.maxBodyBytes = 1024;
    startConnected(limits);
    QList<QByteArray> bodies;
    client->subscribe("/topic/x", [&](const StompFrame &f) { bodies << f.body; });
    ASSERT_TRUE(waitUntil([&] { return broker.received(0, "SUBSCRIBE").size() == 1; }));

    // Heart-beats alone never reach a bound of the decoder: only the socket's applies.
    broker.sendRaw(0, QByteArray(limits.maxFrameBytes() + GetParam().bytesOverTheLargestFrame, '\n'));
    // A body of exactly maxBodyBytes, here 1024, is still allowed, so this message cannot be the
    // reason for a drop.
    const QByteArray largestBody(limits.maxBodyBytes, 'x');
    // It follows the newline block on the same socket, so its arrival shows that the block was
    // accepted. In the other cases the broker still finds the subscription among its recorded
    // frames, but the body never reaches the callback.
    ASSERT_TRUE(broker.deliver(0, "/topic/x", largestBody));
    if (GetParam().connectionKept) {
        ASSERT_TRUE(waitUntil([&] { return bodies.size() == 1; }));
        EXPECT_EQ(bodies[0], largestBody);
        EXPECT_TRUE(client->isConnected());
    } else {
        ASSERT_TRUE(waitUntil([&] { return !client->isConnected(); }));
        EXPECT_TRUE(bodies.isEmpty());
    }
}

// The first two cases sit on either side of the limit; 8 << 20 is 8388608 bytes, far beyond it.
INSTANTIATE_TEST_SUITE_P(Sizes, StompMessageSizeLimit,
                         ::testing::Values(MessageSizeCase{"at_the_bound", 0, true},
                                           MessageSizeCase{"one_byte_over", 1, false},
                                           MessageSizeCase{"megabytes_over", 8 << 20, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StompClientTest, AnUnreachableServerReportsAnErrorAndRetriesWithoutLimit) {
    // The broker's url() keeps the old port after this, so the client dials an address where
    // nothing listens.
    broker.stopListening();
    start();
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; })) << errors.join("|").toStdString() << " " << attempts;
    // The first attempt gave one error, and each further 5000 ms must add exactly one, which makes
    // four errors from four attempts. Waiting inside the loop lets an attempt fail before the
    // clock moves on to the next.
    for (int i = 2; i <= 4; ++i) {
        clock->advance(5000);
        ASSERT_TRUE(waitUntil([&] { return errors.size() == i; }));
    }
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(connects, 0);
}

} // namespace
} // namespace cv
