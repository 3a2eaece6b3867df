// The private chat once its pair has a match: new messages, edits, deletions
// and reactions travel on the Safespace channel and are stored through the
// inbox's one history writer; an open Safespace chat with the same partner
// keeps receiving; an unmatch stops the private chat's Safespace side.

#include <QCoreApplication>

#include "data/services/history/archive_service.h"
#include "data/services/live/web_socket_service.h"
#include "safespace_e2e.h"
#include "ui/chat/private_chat_controller.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

// Two accounts, Ada and Bob, hold private chats that have the Safespace service and inbox plugged
// in, and each step is checked both in what the two chats show and in what the two devices store.
// Chats come from openPrivate, which waits for the match state that likedAtStart predicts, and
// texts go through exchange, which returns the shown id. That id is the stored id behind a
// "safespace_" prefix, so comparing the two means adding or cutting ten characters. The
// controllers collected in privateChats are disposed in TearDown, before the base fixture goes
// down.
const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);

// Keeps the order of the list it is given. A tombstone gets its own marker, because its empty text
// could not be told from an empty message.
QStringList contents(const QList<SafeSpaceMessage> &messages) {
    QStringList out;
    for (const SafeSpaceMessage &message : messages)
        out << (message.deletedForAll ? QStringLiteral("<deleted>") : message.content);
    return out;
}

// Answers a copy of the first message with this text, so the result stays valid when the chat's
// list changes. The texts in one test must differ, or an earlier match hides the wanted one.
std::optional<ChatMessage> shown(const PrivateChatController &chat, const QString &content) {
    for (const ChatMessage &message : chat.safespaceMessages())
        if (message.content == content) return message;
    return std::nullopt;
}

// Finds a message whose text has changed or been emptied, where shown() would no longer match.
std::optional<ChatMessage> shownById(const PrivateChatController &chat, const QString &id) {
    for (const ChatMessage &message : chat.safespaceMessages())
        if (message.id == id) return message;
    return std::nullopt;
}

class PrivateChatSafespaceE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        // The match exists before a test opens its chats, so a chat finds it while it initializes.
        if (likedAtStart) likeEachOther();
    }
    // Read in SetUp and again in openPrivate, so a derived fixture has to set it in its
    // constructor; SetUp of the derived class would have to do so before calling this one.
    bool likedAtStart = true;
    void TearDown() override {
        // Some tests dispose a chat themselves, so dispose can run a second time here on the same
        // controller.
        for (auto &chat : privateChats)
            chat->dispose();
        privateChats.clear();
        SafespaceE2eTest::TearDown();
    }

    // The chat shares the side's own Safespace service and inbox, so both work on one history. It
    // uses EXPECT, since ASSERT cannot return from a function that has a result.
    std::shared_ptr<PrivateChatController> openPrivate(SafespaceSide &s, const Identity &partner) {
        PrivateChatServices services = s.at->privateChatServices();
        services.safespace = s.safespace;
        services.safespaceInbox = s.inbox;
        auto chat = PrivateChatController::create(services, partner);
        // Kept before the wait, so the chat is disposed in TearDown even when the wait times out.
        privateChats.push_back(chat);
        // The match must equal likedAtStart at this moment: a chat opened after the pair's state
        // has changed from its start would wait in vain.
        EXPECT_TRUE(waitFor([&] { return chat->initialized() && chat->match().has_value() == likedAtStart; }));
        return chat;
    }

    // Sends and waits until both sides show it under the server's id; answers the shown id.
    QString exchange(PrivateChatController &from, PrivateChatController &to, const QString &text) {
        // Moves the clock a second, so messages sent one after another do not share a timestamp.
        clock->advance(1000);
        const SendResult sent = finish(from.sendMessage(text));
        EXPECT_TRUE(sent.handed()) << sent.error.toStdString();
        EXPECT_TRUE(waitFor([&] {
            const std::optional<ChatMessage> mine = shown(from, text);
            // The sender shows its message under a temporary id first. The prefix "safespace_" is
            // ten characters long, so mid(10) leaves the bare id for the temporary check.
            return shown(to, text) && mine && !ChatMessage::isTemporaryId(mine->id.mid(10));
        })) << text.toStdString();
        // Looked up afresh, as the wait keeps nothing. After a failed wait this may be an empty
        // string, which the caller can test for.
        const std::optional<ChatMessage> seen = shown(to, text);
        return seen ? seen->id : QString();
    }

    std::vector<std::shared_ptr<PrivateChatController>> privateChats;
};

TEST_F(PrivateChatSafespaceE2e, TextsEditsDeletionsAndReactionsTravelOnTheSafespaceChannelAndAreStored) {
    auto a = openPrivate(*adaSide, bobForAda);
    auto b = openPrivate(*bobSide, adaForBob);
    EXPECT_EQ(a->match()->partnerUuid, bob->uuid);

    const QString hello = exchange(*a, *b, QStringLiteral("hello bob"));
    ASSERT_TRUE(hello.startsWith(QStringLiteral("safespace_")));
    EXPECT_TRUE(a->messages().isEmpty()) << "nothing went out as a roulette message";
    EXPECT_EQ(a->visibleMessages().size(), 1);
    // Stored on both sides: Ada's own echo by her private chat, Bob's copy by his inbox.
    const QString raw = hello.mid(10);
    // The two stores are written independently of what the chats show, so they need a wait of
    // their own.
    ASSERT_TRUE(waitFor([&] {
        return contents(stored(*adaSide, bob->uuid)) == QStringList{"hello bob"} &&
               contents(stored(*bobSide, ada->uuid)) == QStringList{"hello bob"};
    }));
    // The store holds the id without the prefix; only the private chat's list adds it.
    EXPECT_EQ(stored(*adaSide, bob->uuid).first().id, raw);

    ASSERT_TRUE(finish(a->editMessage(hello, QStringLiteral("hello bob!"))));
    // Bob's copy is found by id and not by text, since the edit replaces the text the lookup would
    // need.
    ASSERT_TRUE(waitFor([&] { return shownById(*b, hello) && shownById(*b, hello)->content == "hello bob!"; }));
    EXPECT_TRUE(shownById(*b, hello)->editedAt.has_value());
    EXPECT_TRUE(waitFor([&] {
        return contents(stored(*adaSide, bob->uuid)) == QStringList{"hello bob!"} &&
               contents(stored(*bobSide, ada->uuid)) == QStringList{"hello bob!"};
    }));

    b->sendReaction(hello, QStringLiteral("👍"));
    // Both lookups are dereferenced unchecked, which relies on the earlier waits having shown this
    // message on both sides.
    ASSERT_TRUE(waitFor(
        [&] { return shownById(*a, hello)->reactions.size() == 1 && shownById(*b, hello)->reactions.size() == 1; }));
    // Bob reacted, so on Ada's side the same reaction is not her own.
    EXPECT_FALSE(shownById(*a, hello)->reactions[0].isMine);

    const QString gone = exchange(*b, *a, QStringLiteral("soon gone"));
    b->deleteForEveryone(gone);
    ASSERT_TRUE(waitFor([&] { return shownById(*a, gone) && shownById(*a, gone)->deletedForAll; }));
    EXPECT_TRUE(shownById(*a, gone)->content.isEmpty());
    // The tombstone stays in the store; its text never comes back.
    EXPECT_TRUE(waitFor([&] {
        // Newest first: the deleted message was sent after the edited one and stands before it.
        return contents(stored(*adaSide, bob->uuid)) == QStringList({"<deleted>", "hello bob!"}) &&
               contents(stored(*bobSide, ada->uuid)) == QStringList({"<deleted>", "hello bob!"});
    }));

    // Deleted here only: gone from this device's store, still on the other side.
    a->deleteMessageLocally(hello);
    // The list drops the message at once and is checked without a wait, while the store's write is
    // waited for.
    EXPECT_FALSE(shownById(*a, hello).has_value());
    EXPECT_TRUE(waitFor([&] { return contents(stored(*adaSide, bob->uuid)) == QStringList{"<deleted>"}; }));
    EXPECT_TRUE(shownById(*b, hello).has_value());
}

// The newest Safespace message deleted on this device in the private chat
// stays deleted when the chat opens again, though the server still holds it.
TEST_F(PrivateChatSafespaceE2e, ASafespaceMessageDeletedOnThisDeviceNeverComesBack) {
    auto a = openPrivate(*adaSide, bobForAda);
    auto b = openPrivate(*bobSide, adaForBob);
    // The order matters: the message sent second is the newest one, and it is the one deleted
    // below.
    const QString kept = exchange(*b, *a, QStringLiteral("kept"));
    const QString gone = exchange(*b, *a, QStringLiteral("deleted here"));
    a->deleteMessageLocally(gone);
    // The chat closes only after the deletion has reached the store, so the next one opens on a
    // store without the message.
    ASSERT_TRUE(waitFor([&] { return contents(stored(*adaSide, bob->uuid)) == QStringList{"kept"}; }));
    a->dispose();

    auto again = openPrivate(*adaSide, bobForAda);
    // Shows that the history has loaded; without it, the missing message below could just mean an
    // empty list.
    EXPECT_TRUE(shownById(*again, kept).has_value());
    EXPECT_FALSE(shownById(*again, gone).has_value()) << "it came back";
}

TEST_F(PrivateChatSafespaceE2e, ASafespaceChatAndAPrivateChatOpenTogetherBothReceive) {
    auto a = openPrivate(*adaSide, bobForAda);
    auto bPrivate = openPrivate(*bobSide, adaForBob);
    // Bob now has two chats on the same inbox, one of each kind.
    auto bSafespace = open(*bobSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("to both"))).handed());
    ASSERT_TRUE(
        waitFor([&] { return shown(*bPrivate, "to both").has_value() && withContent(*bSafespace, "to both"); }));
    // Both chats show one and the same server message: the private chat's id is the Safespace
    // chat's id with the prefix in front.
    EXPECT_EQ(shown(*bPrivate, "to both")->id, QStringLiteral("safespace_") + withContent(*bSafespace, "to both")->id);
}

TEST_F(PrivateChatSafespaceE2e, AnUnmatchStopsTheSafespaceSideAndNeverWritesThePurgedHistoryAgain) {
    auto a = openPrivate(*adaSide, bobForAda);
    auto b = openPrivate(*bobSide, adaForBob);
    const QString kept = exchange(*b, *a, QStringLiteral("short lived"));
    // Something must be in the store first, or the purge checked below would pass with nothing to
    // remove.
    ASSERT_TRUE(waitFor([&] { return !stored(*adaSide, bob->uuid).isEmpty(); }));
    b->dispose();

    // Bob ends the match from his side, so Ada's chat has to learn of it from the server.
    ASSERT_TRUE(finish(bobSide->safespace->deleteMatch(ada->uuid)));
    ASSERT_TRUE(waitFor([&] { return a->isUnmatched(); }));
    EXPECT_FALSE(a->match().has_value());
    EXPECT_TRUE(a->safespaceMessages().isEmpty());
    EXPECT_TRUE(waitFor([&] { return stored(*adaSide, bob->uuid).isEmpty(); }));
    const QString key = SafespaceHistory::conversationKey(bob->uuid);
    // The archive is a second copy of the conversation and is emptied separately from the local
    // store.
    EXPECT_TRUE(waitFor([&] { return finish(ada->archive->fetch(key)).empty(); }));

    // Sends stop; a late frame of the conversation, an edit or a deletion writes nothing.
    const SendResult sent = finish(a->sendMessage(QStringLiteral("anyone there?")));
    EXPECT_EQ(sent.outcome, SendOutcome::NotSent);
    EXPECT_FALSE(sent.error.isEmpty()) << "the composer can say why";
    // The frame looks like an ordinary incoming message from Bob: his uuid as the partner, and not
    // Ada's own.
    Json late = Json::object();
    late["id"] = "9001";
    late["content"] = "late";
    late["is_mine"] = false;
    late["partner_uuid"] = bob->uuid.toStdString();
    late["timestamp"] = "2026-01-01T00:00:00Z";
    pushToUser(*ada, kSafespace, late);
    a->deleteMessageLocally(kept);
    // The result is not checked, as only the absence of a write counts here.
    finish(a->editMessage(kept, QStringLiteral("changed")));
    // The checks below hold already, so a wait would return at once. Twenty rounds of event
    // handling give the late frame and the two calls a chance to do something first.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(a->safespaceMessages().isEmpty());
    EXPECT_TRUE(stored(*adaSide, bob->uuid).isEmpty());
}

class PrivateChatBeforeTheMatchE2e : public PrivateChatSafespaceE2e {
protected:
    // Runs before SetUp, which therefore skips the mutual like, and makes openPrivate expect no
    // match.
    PrivateChatBeforeTheMatchE2e() { likedAtStart = false; }
};

TEST_F(PrivateChatBeforeTheMatchE2e, AMutualLikeMovesNewMessagesToTheSafespaceWhileOlderOnesKeepTheirRouletteActions) {
    auto a = openPrivate(*adaSide, bobForAda);
    auto b = openPrivate(*bobSide, adaForBob);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("before"))).handed());
    // Ada's copy must have lost its temporary id, because that id is kept for the edit at the end.
    ASSERT_TRUE(waitFor([&] {
        return b->messages().size() == 1 && a->messages().size() == 1 &&
               !ChatMessage::isTemporaryId(a->messages().first().id);
    }));
    const QString before = a->messages().first().id;

    a->toggleLike();
    b->toggleLike();
    // The lookup retries after 500, 1200 and 2000 ms until the server has the match.
    ASSERT_TRUE(waitFor([&] {
        // Each poll moves the clock by 500 ms: one step covers the first delay, three steps cover
        // the 1200 ms one and four the last.
        clock->advance(500);
        return a->match().has_value() && b->match().has_value();
    }));
    EXPECT_EQ(a->match()->partnerUuid, bob->uuid);

    const QString after = exchange(*a, *b, QStringLiteral("after"));
    EXPECT_TRUE(after.startsWith(QStringLiteral("safespace_")));
    EXPECT_EQ(b->messages().size(), 1) << "no new roulette message";
    // The visible list joins both kinds: one roulette message and one Safespace message make two.
    EXPECT_EQ(a->visibleMessages().size(), 2);

    // The roulette message can still be edited after the match, and the change still reaches Bob.
    ASSERT_TRUE(finish(a->editMessage(before, QStringLiteral("before!"))));
    EXPECT_TRUE(waitFor([&] { return b->messageById(before) && b->messageById(before)->content == "before!"; }));
}

} // namespace
} // namespace cv::chat::test
