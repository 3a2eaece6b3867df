// The STOMP broker at "/ws": authentication of CONNECT, heart-beat
// negotiation, delivery to every session of an account, presence topics,
// receipts, and the WebSocket framing underneath.

#include <QTcpSocket>

#include "live_fixture.h"
#include "support/task_runner.h"

using namespace cv::backend;
using namespace cv::backend::test;

namespace {

// Adds nothing to LiveFixture but its own suite name. Tests of the STOMP layer use LiveClient,
// either raw, with open() and connectWith(), or through client(), which hands back a session
// already connected. Tests of heart-beats, fragments and masks drive a QWebSocket or QTcpSocket
// themselves, because they need control over what goes on the wire.
class LiveBrokerTest : public LiveFixture {};

TEST_F(LiveBrokerTest, ConnectIsRefusedWithAnErrorFrameAndClosed) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    const QByteArray bearer = "Bearer " + ada.session.accessToken.toUtf8();
    const QByteArray device = ada.session.deviceId.toUtf8();
    struct Case {
        const char *name;
        QList<QPair<QByteArray, QByteArray>> headers;
        // How far the server's clock is moved from the start of the test before the attempt.
        // Sixteen minutes are enough for the access token to run out.
        qint64 advanceMs;
        bool ban;
        const char *message;
    } cases[] = {
        {"no token", {{"X-Device-Id", device}}, 0, false, "Missing bearer token"},
        {"forged token", {{"Authorization", "Bearer abc.def.ghi"}, {"X-Device-Id", device}}, 0, false, "Invalid token"},
        {"expired token", {{"Authorization", bearer}, {"X-Device-Id", device}}, 16 * 60'000, false, "Token expired"},
        {"no device id", {{"Authorization", bearer}}, 0, false, "Header X-Device-Id is required"},
        {"only STOMP 1.0",
         {{"Authorization", bearer}, {"X-Device-Id", device}, {"accept-version", "1.0"}},
         0,
         false,
         "Supported protocol versions are 1.2"},
    };
    const qint64 start = nowMs;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set from start and not added up, so that the expired case does not leave later cases
        // with an expired token too.
        nowMs = start + c.advanceMs;
        if (c.ban) server->banAccount(ada.uuid());
        // A fresh connection for each case, since the broker closes the socket after its ERROR
        // frame.
        LiveClient live(wsUrl());
        ASSERT_TRUE(live.open());
        const StompMessage answer = live.connectWith(c.headers);
        EXPECT_EQ(answer.command, "ERROR");
        EXPECT_EQ(answer.headerOr("message"), c.message);
        EXPECT_TRUE(live.waitClosed());
        // A refused CONNECT must not count as presence, not even for a token that names a real
        // account.
        EXPECT_FALSE(server->broker().isOnline(ada.uuid()));
        if (c.ban) server->state().account(ada.uuid())->banned = false;
    }
}

TEST_F(LiveBrokerTest, ConnectedNegotiatesHeartBeatsAndFramesBeforeConnectAreRefused) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    LiveClient early(wsUrl());
    ASSERT_TRUE(early.open());
    // A well-formed SUBSCRIBE whose only flaw is that no CONNECT came before it.
    early.write({"SUBSCRIBE", {{"id", "s"}, {"destination", "/user/queue/messages"}}, {}});
    EXPECT_EQ(early.waitFor("ERROR")->headerOr("message"), "Not connected");
    EXPECT_TRUE(early.waitClosed());

    LiveClient live(wsUrl());
    ASSERT_TRUE(live.open());
    // The first number of "heart-beat" is what the sender offers, the second what it wants to
    // receive. The client offers 20000 and wants 5000; the broker answers with its own
    // 10000,10000. By the STOMP rule the larger value of each pair applies: 20000 from client to
    // broker, 10000 from broker to client.
    const StompMessage connected = live.connectWith({{"Authorization", "Bearer " + ada.session.accessToken.toUtf8()},
                                                     {"X-Device-Id", "dev"},
                                                     {"heart-beat", "20000,5000"}});
    ASSERT_EQ(connected.command, "CONNECTED");
    EXPECT_EQ(connected.headerOr("version"), "1.2");
    EXPECT_EQ(connected.headerOr("heart-beat"), "10000,10000");
    EXPECT_TRUE(server->broker().isOnline(ada.uuid()));
}

TEST_F(LiveBrokerTest, ABanIsAnnouncedOnTheAdminQueueOfOpenSessions) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    auto live = client(ada.session);
    live->subscribe(QStringLiteral("/user/queue/admin"));
    // Called on the server directly and not sent over the socket, so the subscription has to be in
    // place before it.
    server->banAccount(ada.uuid());
    // The whole body is compared: the notice carries its type and nothing else.
    EXPECT_EQ(live->next(QStringLiteral("/user/queue/admin")), Json({{"type", "ACCOUNT_BANNED"}}));
}

TEST_F(LiveBrokerTest, ABannedAccountConnectsAndHearsOnlyItsAdminQueueUntilTheBanIsLifted) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    pair(ada, bob);
    ASSERT_TRUE(server->banAccount(ada.uuid()));
    // A client that reconnects while banned.
    auto adaLive = client(ada.session);
    // Both subscriptions are accepted during the ban. The one for messages stays silent until the
    // ban is lifted and then works without subscribing again, which the last part of the test
    // relies on.
    adaLive->subscribe(QStringLiteral("/user/queue/admin"));
    adaLive->subscribe(QStringLiteral("/user/queue/messages"));
    auto bobLive = client(bob.session);
    bobLive->subscribe(QStringLiteral("/user/queue/messages"));
    const Json text = {
        {"type", "TEXT"},
        {"envelopes", Json::array({{{"device_id", "d"}, {"ciphertext", "Yw=="}, {"ratchet_header", "{}"}}})}};

    const QString toAda = QStringLiteral("/app/chat/") + ada.id(), toBob = QStringLiteral("/app/chat/") + bob.id();
    const QString messages = QStringLiteral("/user/queue/messages");
    // Bob still gets the echo of what he sends to a banned account, so his side shows no
    // difference.
    bobLive->send(toAda, text);
    ASSERT_TRUE(bobLive->next(messages)) << "bob's own copy";
    // Ada's frame is dropped without an ERROR: her session stays open and she gets no echo.
    adaLive->send(toBob, text);
    EXPECT_TRUE(adaLive->quietOn(messages)) << "nothing but the admin queue";

    ASSERT_TRUE(server->unbanAccount(ada.uuid()));
    EXPECT_EQ(adaLive->next(QStringLiteral("/user/queue/admin")), Json({{"type", "ACCOUNT_UNBANNED"}}));
    // Frames arrive in order: the first each side now gets is the one sent
    // after the ban was lifted.
    bobLive->send(toAda, text);
    const auto bobsCopy = bobLive->next(messages);
    const auto adaGets = adaLive->next(messages);
    ASSERT_TRUE(bobsCopy && adaGets) << "the same session hears everything again";
    // Message ids tell the two sends apart. Had Bob's text from the time of the ban been kept for
    // Ada, it would be first in her queue and its id would differ from that of Bob's newest copy.
    EXPECT_EQ((*adaGets)["id"], (*bobsCopy)["id"]) << "nothing sent during the ban reached ada";
    adaLive->send(toBob, text);
    const auto adasCopy = adaLive->next(messages);
    const auto bobGets = bobLive->next(messages);
    ASSERT_TRUE(adasCopy && bobGets);
    // The same check the other way round: a late delivery of Ada's earlier text would put another
    // id in front of Bob.
    EXPECT_EQ((*bobGets)["id"], (*adasCopy)["id"]) << "what ada sent while banned was dropped";
}

TEST_F(LiveBrokerTest, HeartBeatsAreSentAndASilentClientIsDisconnected) {
    BackendOptions options;
    // Fifty milliseconds bring the beats and the timeout within reach of a test. Ada is created
    // after the restart, on the server that runs with this setting.
    options.stompHeartbeatMs = 50;
    restart(options);
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    QWebSocket socket;
    int beats = 0;
    // A heart-beat is a text message with a single line feed. The comparison yields 0 or 1, so the
    // CONNECTED frame is not counted.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) { beats += text == "\n"; });
    socket.open(QUrl(wsUrl()));
    ASSERT_TRUE(cv::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // The header "50,50" promises a beat from the client every 50 ms. QWebSocket knows nothing of
    // STOMP, so none is ever sent and the broker has grounds to hang up.
    socket.sendTextMessage(
        QString::fromUtf8(encodeStomp({"CONNECT",
                                       {{"accept-version", "1.2"},
                                        {"Authorization", "Bearer " + ada.session.accessToken.toUtf8()},
                                        {"X-Device-Id", "d"},
                                        {"heart-beat", "50,50"}},
                                       {}})));
    // Two beats and not one, to show that they repeat. The 2000 ms are only an upper limit, forty
    // times the interval.
    EXPECT_TRUE(cv::test::waitUntil([&] { return beats >= 2; }, 2000));
    // The client never beats: after twice the interval the broker gives up on it.
    EXPECT_TRUE(cv::test::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2000));
    EXPECT_TRUE(cv::test::waitUntil([&] { return !server->broker().isOnline(ada.uuid()); }));
}

TEST_F(LiveBrokerTest, DisconnectIsAnsweredWithItsReceiptAndEndsTheSession) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    auto live = client(ada.session);
    // Succeeds once the receipt for the DISCONNECT has come back; the closing of the socket is
    // checked separately after it.
    ASSERT_TRUE(live->disconnect());
    EXPECT_TRUE(live->waitClosed());
    // Polled, because the client may see the close before the broker has dropped the session. Once
    // the count is zero, the presence can be read without a wait.
    EXPECT_TRUE(cv::test::waitUntil([&] { return server->broker().sessionCount() == 0; }));
    EXPECT_FALSE(server->broker().isOnline(ada.uuid()));
}

TEST_F(LiveBrokerTest, UserQueuesReachEverySessionOfTheAccountOnly) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    auto adaLaptop = client(ada.session);
    // Same token, another device id: to the broker this is a second session of Ada's account.
    Session adaPhoneSession = ada.session;
    adaPhoneSession.deviceId = QStringLiteral("ada-phone");
    auto adaPhone = client(adaPhoneSession);
    auto bobLive = client(bob.session);
    for (LiveClient *live : {adaLaptop.get(), adaPhone.get(), bobLive.get()})
        live->subscribe(QStringLiteral("/user/queue/crypto"));

    // Goes straight to the broker, so only the fan-out is tested and no chat rule has a say.
    server->broker().sendToUser(ada.uuid(), QStringLiteral("/user/queue/crypto"), {{"n", 1}});
    EXPECT_EQ(adaLaptop->next(QStringLiteral("/user/queue/crypto")), Json({{"n", 1}}));
    EXPECT_EQ(adaPhone->next(QStringLiteral("/user/queue/crypto")), Json({{"n", 1}}));
    EXPECT_TRUE(bobLive->quietOn(QStringLiteral("/user/queue/crypto")));
    // Another destination of the same account reaches only its subscribers.
    server->broker().sendToUser(ada.uuid(), QStringLiteral("/user/queue/typing"), {{"n", 2}});
    // The laptop is a session of the right account but has subscribed to "/user/queue/crypto"
    // only, so the frame must not reach it.
    EXPECT_TRUE(adaLaptop->quietOn(QStringLiteral("/user/queue/typing")));
}

TEST_F(LiveBrokerTest, PresenceTopicsFollowTheFirstAndLastSessionOfAUser) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    User bob = makeUser(QStringLiteral("bob"), QStringLiteral("M"));
    // The watcher has to be subscribed before Ada connects, or it would miss the change to online.
    auto watcher = client(bob.session);
    const QString byUser = QStringLiteral("/topic/presence/") + ada.uuid();
    // Presence is published under two names, the account uuid and the identity id.
    const QString byIdentity = QStringLiteral("/topic/presence/") + ada.id();
    watcher->subscribe(byUser);
    watcher->subscribe(byIdentity);

    auto first = client(ada.session);
    for (const QString &topic : {byUser, byIdentity}) {
        auto online = watcher->next(topic);
        ASSERT_TRUE(online) << topic.toStdString();
        EXPECT_EQ((*online)["online"], true);
        // last_seen is filled in while the user is online too.
        EXPECT_TRUE((*online)["last_seen"].is_string());
    }
    Session second = ada.session;
    second.deviceId = QStringLiteral("second");
    auto other = client(second);
    EXPECT_TRUE(watcher->quietOn(byUser)) << "a second session changes nothing";
    // The REST route must agree with the topic at each stage; it is asked again after the last
    // session has ended.
    EXPECT_EQ(get(QStringLiteral("/api/v1/presence/user/") + ada.uuid(), &bob.session).json()["online"], true);

    ASSERT_TRUE(first->disconnect());
    EXPECT_TRUE(watcher->quietOn(byUser)) << "one session is still open";
    // Two minutes separate the end of the last session from everything before it. If last_seen
    // came from Ada's connect or from the end of her first session, the comparison with nowMs
    // would fail.
    nowMs += 120'000;
    ASSERT_TRUE(other->disconnect());
    auto offline = watcher->next(byUser);
    ASSERT_TRUE(offline);
    EXPECT_EQ((*offline)["online"], false);
    EXPECT_EQ((*offline)["last_seen"], isoUtc(nowMs));
    EXPECT_EQ(get(QStringLiteral("/api/v1/presence/user/") + ada.uuid(), &bob.session).json()["online"], false);
}

TEST_F(LiveBrokerTest, UnknownDestinationsAndMalformedBodiesEndTheSessionWithAnError) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    // The second case has the right prefix but no recipient, which counts as an unknown
    // destination. In the third the body is rejected although nobody called "someone" exists. The
    // fourth is valid JSON, but an array where an object is needed.
    struct Case {
        const char *destination;
        QByteArray body;
        const char *message;
    } cases[] = {
        {"/app/nowhere", "{}", "Unknown destination /app/nowhere"},
        {"/app/chat/", "{}", "Unknown destination /app/chat/"},
        {"/app/chat/someone", "not json", "The frame body must be a JSON object"},
        {"/app/crypto/session-reset", "[1]", "The frame body must be a JSON object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.destination);
        // Each case needs a new session, as the ERROR frame ends the one it is sent to.
        auto live = client(ada.session);
        live->write({"SEND", {{"destination", c.destination}, {"receipt", "x"}}, c.body});
        auto error = live->waitFor("ERROR");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->headerOr("message"), c.message);
        // The receipt asked for in the SEND comes back in the ERROR, which tells the client which
        // of its frames failed.
        EXPECT_EQ(error->headerOr("receipt-id"), "x");
        EXPECT_TRUE(live->waitClosed());
    }
}

TEST_F(LiveBrokerTest, FragmentedMessagesArriveWholeAndPingsAreAnswered) {
    User ada = makeUser(QStringLiteral("ada"), QStringLiteral("W"));
    QWebSocket socket;
    // Seven bytes are far less than the CONNECT frame, so the broker has to join the fragments
    // before it can parse the STOMP headers.
    socket.setOutgoingFrameSize(7); // every message in many continuation frames
    QList<QByteArray> received;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString &text) { received.append(text.toUtf8()); });
    bool ponged = false;
    // A pong has to return the payload of its ping, so the text is compared and not just the
    // arrival.
    QObject::connect(&socket, &QWebSocket::pong, [&](quint64, const QByteArray &payload) { ponged = payload == "hi"; });
    socket.open(QUrl(wsUrl()));
    ASSERT_TRUE(cv::test::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.sendTextMessage(
        QString::fromUtf8(encodeStomp({"CONNECT",
                                       {{"accept-version", "1.2"},
                                        {"Authorization", "Bearer " + ada.session.accessToken.toUtf8()},
                                        {"X-Device-Id", "d"}},
                                       {}})));
    ASSERT_TRUE(cv::test::waitUntil([&] { return !received.isEmpty(); }));
    // One answer to the whole CONNECT; parsing a single fragment could not have led to this.
    EXPECT_TRUE(received.first().startsWith("CONNECTED\n"));
    socket.ping("hi");
    EXPECT_TRUE(cv::test::waitUntil([&] { return ponged; }));
}

TEST_F(LiveBrokerTest, UnmaskedClientFramesCloseTheConnection) {
    // A plain TCP socket, because QWebSocket masks what it sends as a client and could not produce
    // the faulty frame. The upgrade request is therefore written by hand.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write("GET /ws HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray answer;
    // The answer may come in several pieces, so they are collected until the blank line that ends
    // the HTTP headers.
    ASSERT_TRUE(cv::test::waitUntil([&] {
        socket.waitForReadyRead(10);
        answer += socket.readAll();
        return answer.contains("\r\n\r\n");
    }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 101 "));
    EXPECT_TRUE(answer.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n")) << "the RFC 6455 example";
    // 0x81 is a final text frame. In 0x02 the top bit, which announces a mask, is clear and the
    // length is 2. RFC 6455 requires a mask on frames from a client, so the server has to fail the
    // connection.
    socket.write(QByteArray("\x81\x02hi", 4)); // a text frame without a mask
    ASSERT_TRUE(cv::test::waitUntil([&] {
        socket.waitForReadyRead(10);
        answer += socket.readAll();
        // 0x88 is the first byte of a close frame and cannot occur in the ASCII headers before it.
        // What has arrived is read before the state is checked, so a close frame followed at once
        // by the disconnect is still seen.
        return socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\x88");
    }));
    const qsizetype close = answer.indexOf("\x88");
    ASSERT_GE(close, 0) << "a close frame";
    // The two bytes skipped are the opcode and the length. The status follows in network byte
    // order: 0x03EA is 3 * 256 + 234 = 1002.
    EXPECT_EQ(answer.mid(close + 2, 2), QByteArray("\x03\xea", 2)) << "status 1002, protocol error";
}

TEST_F(LiveBrokerTest, NonWebSocketRequestsToTheEndpointAreRefused) {
    Reply plain = get(QStringLiteral("/ws"));
    EXPECT_EQ(plain.status, 404) << "no upgrade: an ordinary request";
    // Asks for the upgrade but sends neither a Sec-WebSocket-Key nor a version, so the handshake
    // cannot be completed. That is a bad request, while a plain GET simply finds no such route.
    Reply badUpgrade = send("GET", QStringLiteral("/ws"), {}, {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}});
    EXPECT_EQ(badUpgrade.status, 400);
}

} // namespace
