// The rules a chat list tile shows its conversation by, and its gestures.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/chat/list_screen/chat_list_preview.h"
#include "ui/chat/list_screen/chat_list_tile.h"
#include "ui/runtime/animation_controller.h"

namespace cv::chat {
namespace {

// Checks the rules behind a tile with plain values and no widget, then drives a real ChatListTile
// with mouse events. Both halves start from message(), which builds a text or media message from
// kPartner to kMe. The widget half runs on FakeTime, and drag() moves the clock between mouse
// events, so the speed of a swipe is set by the test and not by the machine. Taps and deletion
// requests come back as counters that the tile's callbacks raise.
const QString kMe = QStringLiteral("me");
const QString kPartner = QStringLiteral("bob");

// isRead keeps its default, and the unread test counts on that being false. A test that needs a
// message of one's own swaps sender and recipient afterwards.
ChatMessage message(const QString &type, const QString &content, bool encrypted = false, bool deleted = false) {
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.senderId = kPartner;
    m.recipientId = kMe;
    m.messageType = type;
    m.content = content;
    m.encrypted = encrypted;
    m.deletedForAll = deleted;
    m.timestamp = DateTime::fromMs(Clock::instance().nowMs(), true);
    return m;
}

TEST(ChatListTilePreview, FirstMatchingRuleWins) {
    using Kind = TilePreview::Kind;
    struct Case {
        const char *name;
        ChatMessage last;
        // No value means that no preview is stored. That differs from a blank one: a blank preview
        // hides the content "x" below, while without a stored preview "plain" is shown.
        std::optional<QString> stored;
        TilePreview expected;
    };
    const QString text = QStringLiteral("TEXT");
    // Several cases fit more than one rule, to pin the order. The first is an encrypted image,
    // deleted, with "hi" stored, and must still end as deleted. The last four hold text that is
    // empty, blank, a lone lock or the lock marker; they end as encrypted with no text, though
    // none of these messages has its encrypted flag set.
    const std::vector<Case> cases = {
        {"deleted before everything",
         message(QStringLiteral("IMAGE"), {}, true, true),
         QStringLiteral("hi"),
         {Kind::deleted, QStringLiteral("Message deleted")}},
        {"voice",
         message(QStringLiteral("VOICE"), QStringLiteral("https://x/v")),
         std::nullopt,
         {Kind::voice, QStringLiteral("Voice message")}},
        {"photo even with a stored text",
         message(QStringLiteral("IMAGE"), {}),
         QStringLiteral("hi"),
         {Kind::photo, QStringLiteral("Photo")}},
        {"encrypted without a preview",
         message(text, QStringLiteral("cipher"), true),
         std::nullopt,
         {Kind::encrypted, {}}},
        {"encrypted with a preview",
         message(text, QStringLiteral("cipher"), true),
         QStringLiteral("hello"),
         {Kind::text, QStringLiteral("hello")}},
        {"stored preview before the content",
         message(text, QStringLiteral("old")),
         QStringLiteral("new"),
         {Kind::text, QStringLiteral("new")}},
        {"plain content", message(text, QStringLiteral("plain")), std::nullopt, {Kind::text, QStringLiteral("plain")}},
        {"empty plain content", message(text, {}), std::nullopt, {Kind::encrypted, {}}},
        {"blank stored preview", message(text, QStringLiteral("x")), QStringLiteral("   "), {Kind::encrypted, {}}},
        {"lock alone", message(text, QStringLiteral("🔒")), std::nullopt, {Kind::encrypted, {}}},
        {"the undecryptable marker", message(text, {}), QStringLiteral("🔒 Encrypted message"), {Kind::encrypted, {}}},
    };
    for (const Case &c : cases) {
        const TilePreview got = tilePreview(c.last, c.stored);
        // Expectations rather than assertions, so one failing rule does not hide the cases after
        // it.
        EXPECT_EQ(got.kind, c.expected.kind) << c.name;
        EXPECT_EQ(got.text, c.expected.text) << c.name;
    }
}

TEST(ChatListTilePreview, OwnAndUnreadFollowTheIdentityInUse) {
    ChatMessage received = message(QStringLiteral("TEXT"), QStringLiteral("hi"));
    EXPECT_TRUE(isUnreadForMe(received, kMe));
    EXPECT_FALSE(isOwnMessage(received, kMe));
    EXPECT_FALSE(isUnreadForMe(received, std::nullopt)) << "no identity bound";
    // Only the read flag changes here, so the result can flip for no other reason.
    received.isRead = true;
    EXPECT_FALSE(isUnreadForMe(received, kMe));
    ChatMessage sent = message(QStringLiteral("TEXT"), QStringLiteral("hi"));
    // Swapping the two ids makes kMe the sender. The message is still unread, so only its
    // direction can keep it from counting as unread for me.
    std::swap(sent.senderId, sent.recipientId);
    EXPECT_TRUE(isOwnMessage(sent, kMe));
    EXPECT_FALSE(isUnreadForMe(sent, kMe)) << "the partner has not read mine: not unread for me";
}

TEST(ChatListTilePreview, EntranceIsStaggeredAndLaterTilesStartAtTwoThirds) {
    // The first tile starts with the run and is done at 0.45 of it, well before later tiles begin.
    EXPECT_DOUBLE_EQ(tileEntranceProgress(0, 0), 0);
    EXPECT_DOUBLE_EQ(tileEntranceProgress(0.45, 0), 1);
    // Tile 1 is still at 0 at 0.08 and has moved at 0.1, so its start lies between the two.
    EXPECT_DOUBLE_EQ(tileEntranceProgress(0.08, 1), 0);
    EXPECT_GT(tileEntranceProgress(0.1, 1), 0);
    // The start stops growing for later tiles. At 0.08 per tile and without a cap, tile 40 would
    // start at 3.2, past the end of the run, and would never appear. With the cap, tiles 9, 10 and
    // 40 all start from 0.65 and are complete at 1.
    for (int index : {9, 10, 40}) {
        EXPECT_DOUBLE_EQ(tileEntranceProgress(0.65, index), 0) << index;
        EXPECT_GT(tileEntranceProgress(0.66, index), 0) << index;
        EXPECT_DOUBLE_EQ(tileEntranceProgress(1.0, index), 1) << index;
    }
}

// A tile alone in a window, with the page's three clocks.
class ChatListTileTest : public ::testing::Test {
protected:
    // The first member, so it is set up before the window and the clocks and is destroyed after
    // them.
    cv::test::FakeTime time;
    QWidget window;
    // Declared after window, so the clocks are destroyed while the widget they were given still
    // exists.
    ui::AnimationController entrance{900, &window}, pulse{1800, &window}, orbit{10'000, &window};
    int taps = 0;
    int deletions = 0;
    ChatListTile *tile = nullptr;

    void SetUp() override {
        window.resize(600, 200);
        // The entrance stands at its end, so the tile under test is fully in and its gestures are
        // not mixed with that movement.
        entrance.setValue(1);
        ChatPartner chat;
        chat.partner.id = kPartner;
        chat.partner.nickname = QStringLiteral("Bob");
        chat.lastMessage = message(QStringLiteral("TEXT"), QStringLiteral("hi"));
        // The window is the tile's parent and deletes it, so the fixture keeps a plain pointer.
        // The tile has index 0 and no stored preview.
        tile = new ChatListTile(
            {chat, 0, kMe, std::nullopt}, {&entrance, &pulse, &orbit}, [this] { ++taps; }, [this] { ++deletions; },
            &window);
        tile->setGeometry(0, 0, 600, ChatListTile::kHeight);
        window.show();
    }

    // Drags by `dx` in steps of 10 px, `msPerStep` apart, and releases
    // `restMs` after the last step.
    void drag(int dx, qint64 msPerStep, qint64 restMs = 0) {
        const QPoint start(300, 30);
        QTest::mousePress(tile, Qt::LeftButton, {}, start);
        // Whole steps, at least one, with dx spread evenly over them: 81 px gives 8 steps of
        // 10.125 px, and 40 px gives 4 steps of 10 px.
        const int steps = std::max(1, std::abs(dx) / 10);
        double maxOffset = 0;
        for (int i = 1; i <= steps; ++i) {
            time.advance(msPerStep);
            const QPointF at(start.x() + static_cast<double>(dx * i) / steps, start.y());
            // Built by hand to keep the fraction of a pixel and to report the left button as held.
            // A move has no button of its own, so the held one goes into the buttons argument.
            QMouseEvent move(QEvent::MouseMove, at, tile->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(tile, &move);
            // Taken during the drag, because the offset is back at 0 once the button is released.
            maxOffset = std::max(maxOffset, std::abs(tile->dragOffset()));
        }
        lastMaxOffset = maxOffset;
        // The pause comes between the last move and the release, so a quick drag can still end as
        // a slow one.
        time.advance(restMs);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(start.x() + dx, start.y()));
    }
    double lastMaxOffset = 0;
};

TEST_F(ChatListTileTest, ATapOpensAndOnlyAFarOrFastSwipeAsksForDeletion) {
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(300, 30));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(deletions, 0);

    struct Case {
        const char *name;
        int dx;
        qint64 msPerStep;
        qint64 restMs;
        bool deletes;
    };
    // At 200 ms a step, 81 px take 1600 ms, too slow for a flick, so the distance alone decides:
    // 81 px ask for deletion and 79 px do not, in both directions. 40 px in 40 ms is 1 px per ms
    // and counts by its speed, but not after 400 ms of holding still.
    const std::vector<Case> cases = {
        {"81 px right, slowly", 81, 200, 300, true},
        {"81 px left, slowly", -81, 200, 300, true},
        {"79 px, slowly", 79, 200, 300, false},
        {"79 px left, slowly", -79, 200, 300, false},
        {"40 px flick", 40, 10, 0, true},
        {"40 px flick held before release", 40, 10, 400, false},
        {"far past the limit", 300, 50, 300, true},
    };
    for (const Case &c : cases) {
        // The counter runs on through all the cases, so each one compares its own difference.
        const int before = deletions;
        drag(c.dx, c.msPerStep, c.restMs);
        EXPECT_EQ(deletions - before, c.deletes ? 1 : 0) << c.name;
        EXPECT_EQ(tile->dragOffset(), 0) << c.name << ": springs back";
        // Matters for the 300 px case: the tile must not follow the pointer beyond its limit.
        EXPECT_LE(lastMaxOffset, ChatListTile::kSwipe.limit) << c.name;
    }
    EXPECT_EQ(taps, 1) << "a swipe is no tap";
}

} // namespace
} // namespace cv::chat
