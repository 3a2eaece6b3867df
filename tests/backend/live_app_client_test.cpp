// The application's own STOMP client against the broker: the two sides were
// written apart, so this checks that they speak the same protocol (CONNECT
// headers, subscriptions, escaping, DISCONNECT receipt, ERROR on a bad token).

#include "data/services/live/web_socket_stomp_client.h"
#include "live_fixture.h"
#include "support/task_runner.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Runs the application's client against the test server in the same process. The callbacks set in
// appClient() write into the members below, which the tests then poll with waitUntil(), because
// the client reports its progress asynchronously.
class LiveAppClientTest : public LiveFixture {
protected:
    // The token comes separately from the session, so that a test can pair a real device id with a
    // token that is worthless. It goes into the headers of the WebSocket upgrade as well as into
    // those of CONNECT.
    std::shared_ptr<cv::WebSocketStompClient> appClient(const Session &session, const QString &token) {
        cv::StompClientOptions options;
        options.url = wsUrl();
        options.reconnectDelayMs = 60'000; // a retry would only blur the outcome
        (*options.connectHeaders)[QStringLiteral("Authorization")] = QStringLiteral("Bearer ") + token;
        (*options.connectHeaders)[QStringLiteral("X-Device-Id")] = session.deviceId;
        (*options.connectHeaders)[QStringLiteral("purpose")] = QStringLiteral("presence");
        (*options.upgradeHeaders)[QStringLiteral("Authorization")] = QStringLiteral("Bearer ") + token;
        options.onConnect = [this](const cv::StompFrame &frame) { connectedFrames.append(frame); };
        options.onDisconnect = [this] { ++disconnectReceipts; };
        // Keeps the "message" header of an ERROR frame, which is where the broker puts the reason.
        options.onStompError = [this](const cv::StompFrame &frame) { errors.append(frame.headerOr("message")); };
        return cv::WebSocketStompClient::create(options);
    }

    QList<cv::StompFrame> connectedFrames;
    int disconnectReceipts = 0;
    QStringList errors;
};

TEST_F(LiveAppClientTest, TheAppClientConnectsReceivesSendsAndDisconnectsWithAReceipt) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    // Without the pairing the broker would drop the chat frames below, and the waits would time
    // out.
    pair(ada, bob);
    auto app = appClient(ada.session, ada.session.accessToken);
    app->activate();
    ASSERT_TRUE(cv::test::waitUntil([&] { return app->isConnected(); }));
    // Exactly one CONNECTED frame: the client got in at the first attempt and did not connect
    // twice.
    ASSERT_EQ(connectedFrames.size(), 1);
    EXPECT_EQ(connectedFrames[0].headerOr(QStringLiteral("version")), QStringLiteral("1.2"));
    // The intervals in force after negotiation, one for each direction, in milliseconds.
    EXPECT_EQ(app->outgoingHeartbeatMs(), 10'000);
    EXPECT_EQ(app->incomingHeartbeatMs(), 10'000);

    QList<cv::StompFrame> received;
    app->subscribe(QStringLiteral("/user/queue/messages"), [&](const cv::StompFrame &f) { received.append(f); });
    auto bobLive = client(bob.session);
    bobLive->subscribe(QStringLiteral("/user/queue/messages"));
    // The broker handles one socket's frames in order: the SUBSCRIBE is in place before this SEND.
    app->send(QStringLiteral("/app/chat/") + bob.id(), QStringLiteral(R"({"type":"TEXT","envelopes":[]})"));
    ASSERT_TRUE(cv::test::waitUntil([&] { return received.size() == 1; })) << "the echo of the app's own message";
    // The sender is named by the identity id, which differs from the account uuid used for
    // presence further down.
    auto atBob = bobLive->next(QStringLiteral("/user/queue/messages"));
    ASSERT_TRUE(atBob);
    EXPECT_EQ((*atBob)["sender_id"], str(ada.id()));

    // "ü" takes two bytes in UTF-8, so a side that took characters for bytes would get the length
    // of the body wrong. The line break in the device id travels as a JSON escape.
    bobLive->send(QStringLiteral("/app/chat/") + ada.id(),
                  {{"type", "TEXT"}, {"envelopes", Json::array({{{"device_id", "a:b\nc"}, {"ciphertext", "ü"}}})}});
    ASSERT_TRUE(cv::test::waitUntil([&] { return received.size() == 2; }));
    // Index 0 is the echo of the app's own message, index 1 the one from Bob.
    const cv::StompFrame &frame = received[1];
    // The frame names the destination the client subscribed to, so the client can match it with
    // its subscription.
    EXPECT_EQ(frame.headerOr(QStringLiteral("destination")), QStringLiteral("/user/queue/messages"));
    const Json body = Json::parse(frame.body.toStdString());
    EXPECT_EQ(body["sender_id"], str(bob.id()));
    EXPECT_EQ(body["envelopes"][0]["ciphertext"], "ü");

    app->deactivate();
    // The receipt and the end of the session in the broker are two separate events, so each gets
    // its own wait.
    EXPECT_TRUE(cv::test::waitUntil([&] { return disconnectReceipts == 1; }));
    EXPECT_TRUE(cv::test::waitUntil([&] { return !server->broker().isOnline(ada.uuid()); }));
}

TEST_F(LiveAppClientTest, TheAppClientSeesTheErrorFrameOfARejectedToken) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    // Only the token is wrong; the device id is Ada's own, so the refusal can have no other cause.
    auto app = appClient(ada.session, QStringLiteral("not-a-token"));
    app->activate();
    ASSERT_TRUE(cv::test::waitUntil([&] { return !errors.isEmpty(); }));
    // Compares the first error, since a later one would say nothing about the token.
    EXPECT_EQ(errors.first(), QStringLiteral("Invalid token"));
    EXPECT_FALSE(app->isConnected());
    app->deactivate();
}

} // namespace
