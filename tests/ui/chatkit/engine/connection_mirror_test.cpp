// The base chat controller's mirror of the live connection: the reconnecting
// banner 2 s after a drop, the read receipt again after every return, and one
// set of subscriptions however often it connects.

#include <gtest/gtest.h>

#include "support/live/live_test_connection.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "util/clock.h"

namespace cv::chat {
namespace {

// The typing frame delivered below carries this id as its sender_id, and the partner's message in
// the edit cases has it as sender.
const QString kPartner = QStringLiteral("partner-identity");

// The smallest concrete controller: it supplies the two sides' ids and subscribes to the base's
// standard channels, so what the tests see is the behaviour of BaseChatController.
class MirrorChat final : public BaseChatController {
public:
    // The constructor is private, so makeController has to be a friend to build the object.
    template <typename T, typename... Args> friend std::shared_ptr<T> cv::chat::makeController(Args &&...args);
    QString myId() const override { return QStringLiteral("me"); }
    std::optional<QString> partnerIdentityId() const override { return kPartner; }
    std::optional<QString> partnerUserUuid() const override { return QStringLiteral("partner-account"); }

private:
    explicit MirrorChat(ChatServices services) : BaseChatController(std::move(services)) {}
    void subscribeToChannels() override { subscribeStandardChannels(); }
};

class ConnectionMirror : public ::testing::Test {
protected:
    // The manual clock goes in before the connection opens and the controller is built, so no
    // timer of theirs starts on another clock. With the connection already open, each test begins
    // in the connected state.
    void SetUp() override {
        Clock::setInstance(clock);
        connection.open();
        ChatServices services;
        services.live = connection.service;
        chat = makeController<MirrorChat>(services);
        chat->connectWebSocket();
    }
    // The controller goes first, while the manual clock is still installed. The dispose test has
    // already disposed of it by then, so dispose() has to bear a second call.
    void TearDown() override {
        chat->dispose();
        chat.reset();
        Clock::setInstance(nullptr);
    }
    // The flag falls 2.5 s after a transport error.
    void drop() {
        // The error alone does not lower the flag; the clock has to pass the delay as well. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        connection.client().transportError();
        clock->advance(WebSocketService::kFlagDropDelayMs);
        ASSERT_FALSE(connection.service->isConnected());
    }
    void rise() { connection.client().open(); }
    // Looks at the newest client alone and counts everything it has sent so far, so tests compare
    // a count from before with one from after.
    int readReceipts() const {
        int count = 0;
        for (const auto &sent : connection.clients.back()->sent)
            count += sent.body.contains(QLatin1String("\"READ\"")) ? 1 : 0;
        return count;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    test::LiveTestConnection connection;
    std::shared_ptr<MirrorChat> chat;
};

TEST_F(ConnectionMirror, BannerOnlyAfterTwoSecondsDownAndReadReceiptOnEveryReturn) {
    struct Step {
        const char *name;
        enum { Drop, Rise, Wait } action;
        // Read by Wait steps only.
        qint64 waitMs;
        bool connected;
        bool reconnecting;
    };
    // The banner's time runs from the fall of the flag, which is the end of drop(): 1900 + 100 =
    // 2000 ms brings it up. The 2500 ms wait passes the first drop's 2 s mark while connected, so
    // no banner may show. The second drop's mark falls inside the third drop's 2.5 s delay, when
    // the flag is still up.
    const Step steps[] = {
        {"drop", Step::Drop, 0, false, false},
        {"back within 2 s", Step::Rise, 0, true, false},
        {"the old timer finds it connected", Step::Wait, 2500, true, false},
        {"drop again", Step::Drop, 0, false, false},
        {"back again", Step::Rise, 0, true, false},
        {"third drop", Step::Drop, 0, false, false},
        {"1.9 s down", Step::Wait, 1900, false, false},
        {"2 s down: banner", Step::Wait, 100, false, true},
        {"back: banner gone", Step::Rise, 0, true, false},
    };
    EXPECT_TRUE(chat->isConnected());
    int rises = 0;
    // Connecting in SetUp may already have sent receipts, so they are taken off the total; the
    // three Rise steps must add exactly three.
    const int receiptsAtStart = readReceipts();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (step.action == Step::Drop) drop();
        if (step.action == Step::Rise) {
            rise();
            ++rises;
        }
        if (step.action == Step::Wait) clock->advance(step.waitMs);
        EXPECT_EQ(chat->isConnected(), step.connected);
        EXPECT_EQ(chat->isReconnecting(), step.reconnecting);
    }
    EXPECT_EQ(readReceipts() - receiptsAtStart, rises) << "one read receipt per return";
}

TEST_F(ConnectionMirror, ConnectingAgainKeepsOneConnectionListener) {
    // With the call in SetUp this makes three calls on one controller.
    chat->connectWebSocket();
    chat->connectWebSocket();
    drop();
    // Counted after the drop, so the difference holds just what the return itself sends.
    const int before = readReceipts();
    rise();
    EXPECT_EQ(readReceipts() - before, 1) << "each listener of the flag would send one";
    EXPECT_TRUE(connection.deliver("/user/queue/typing",
                                   R"({"type":"TYPING","sender_id":"partner-identity","content":"START"})"));
    EXPECT_TRUE(chat->isPartnerTyping());
}

TEST_F(ConnectionMirror, AfterDisposeNothingNotifiesAndNothingListens) {
    int heard = 0;
    // Added after SetUp, so notifications from connecting are not counted.
    chat->addListener([&heard] { ++heard; });
    chat->dispose();
    drop();
    // Longer than the 2 s banner delay, so a timer that outlived dispose() would come due here.
    clock->advance(5000);
    rise();
    // Runs notifications still waiting in the event queue, which would otherwise reach the counter
    // too late to be noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
    EXPECT_FALSE(connection.deliver("/user/queue/messages", R"({"id":"x"})")) << "no listener left";
}

} // namespace
} // namespace cv::chat

namespace cv::chat {
namespace {

TEST_F(ConnectionMirror, EditAndDeleteForEveryoneOnlyWhereAllowed) {
    // Nothing advances the manual clock during this test, so the ages stay exact to the
    // millisecond, as the two cases around the limit require.
    const qint64 now = Clock::instance().nowMs();
    auto message = [now](const char *id, const char *sender, qint64 ageMs) {
        ChatMessage m;
        m.id = QString::fromLatin1(id);
        m.senderId = QString::fromLatin1(sender);
        m.content = QStringLiteral("text");
        m.timestamp = DateTime::fromMs(now - ageMs, true);
        return m;
    };
    struct Case {
        const char *name;
        ChatMessage message;
        bool canEdit;
        bool canDeleteForEveryone;
    };
    ChatMessage image = message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "me", 0);
    image.messageType = QStringLiteral("IMAGE");
    ChatMessage sending = message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "me", 0);
    sending.sendStatus = SendStatus::sending;
    // Copied from the sending message, so the two differ in status alone.
    ChatMessage failed = sending;
    failed.sendStatus = SendStatus::failed;
    ChatMessage deleted = message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "me", 0);
    deleted.deletedForAll = true;
    // The edit limit is exclusive: 899'000 ms is 14:59 and may be edited, 900'000 ms is 15 * 60 *
    // 1000 and may not, while deleting for everyone is still allowed at that age. An image, a
    // pending send and a failed one lose editing only. A temporary numeric id, a deleted message
    // and the partner's message lose both.
    const Case cases[] = {
        {"own text, 14:59 old", message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "me", 899'000), true, true},
        {"own text, 15:00 old", message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "me", 900'000), false, true},
        {"own image of any age", image, false, true},
        {"temporary id", message("1790000000000", "me", 0), false, false},
        {"still sending", sending, false, true},
        {"failed", failed, false, true},
        {"already deleted", deleted, false, false},
        {"the partner's", message("0b7e2f7c-1d2a-4c1b-9a57-0c1e2d3f4a5b", "partner-identity", 0), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chat->canEdit(c.message), c.canEdit);
        EXPECT_EQ(chat->canDeleteForEveryone(c.message), c.canDeleteForEveryone);
    }
}

} // namespace
} // namespace cv::chat
