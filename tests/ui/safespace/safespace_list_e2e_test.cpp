// The Safespace list end to end: the match reaches the list with its
// preview, the reveal mark and the removal follow the REST calls, a
// roulette history stands in for a missing Safespace message, and live
// frames reload the list once per burst.

#include "data/services/core/logger.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "safespace_e2e.h"
#include "ui/safespace/safespace_controller.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

// Starts each test with the match already made and owns the lists that openList() creates. They
// are disposed before the base TearDown, which releases the inboxes they were given.
class SafespaceListE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
    }
    void TearDown() override {
        for (auto &list : lists)
            list->dispose();
        lists.clear();
        SafespaceE2eTest::TearDown();
    }
    // Returns once the first load is over. Previews may still be on their way then, so tests that
    // need one wait for it separately.
    std::shared_ptr<SafespaceController> openList(SafespaceSide &s) {
        SafespaceListServices services;
        services.safespace = std::make_shared<SafeSpaceService>(s.at->api);
        services.identity = s.at->identities;
        services.chats = s.at->chats;
        services.live = s.at->live;
        services.inbox = s.inbox;
        services.previews = std::make_shared<ConversationPreviewResolver>(s.at->store, s.at->archive);
        services.presence = s.at->presence;
        auto list = SafespaceController::create(services);
        lists.push_back(list);
        EXPECT_TRUE(waitFor([&] { return !list->isLoading(); }));
        return list;
    }
    std::vector<std::shared_ptr<SafespaceController>> lists;
};

// Only the body is filled in; the frame is handed straight to the list and does not pass through a
// socket.
StompFrame frameOf(const QByteArray &body) {
    StompFrame frame;
    frame.body = body;
    return frame;
}

TEST_F(SafespaceListE2e, TheMatchShowsWithItsPreviewAndFollowsTheRevealAndTheRemoval) {
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("see you here"))).handed());
    // Waits until Bob's inbox has reported the message, so the list is opened only after the inbox
    // has dealt with it.
    ASSERT_TRUE(waitFor([&] { return bobSide->inboxChanges == 1; }));

    auto list = openList(*bobSide);
    ASSERT_EQ(list->matches().size(), 1);
    const Match match = list->matches().first();
    EXPECT_EQ(match.partnerUuid, ada->uuid);
    ASSERT_TRUE(match.lastMessage.has_value());
    EXPECT_EQ(list->previewText(*match.lastMessage), "see you here");
    EXPECT_TRUE(match.revealPending);

    // The mark is checked twice: in the list's own copy and in a fresh answer from the server,
    // since changing the local copy alone would come undone at the next reload.
    finish(list->markRevealSeen(ada->uuid));
    EXPECT_FALSE(list->matches().first().revealPending);
    EXPECT_FALSE(finish(bobSide->safespace->getMatches()).first().revealPending) << "the server has the mark";

    // The task is kept unawaited so that the list can be checked while the request is still open;
    // awaiting it afterwards lets the server's side be checked.
    auto removing = list->removeMatch(ada->uuid);
    EXPECT_TRUE(list->matches().isEmpty()) << "hidden before the server answers";
    finish(std::move(removing));
    EXPECT_TRUE(finish(bobSide->safespace->getMatches()).isEmpty());
}

// A last message this device cannot read, and finds neither in its store nor
// in the archive, is looked up once per list: refreshes do not ask again
// (each lookup reads the whole stored conversation and asks the archive).
TEST_F(SafespaceListE2e, AnUnreadablePreviewIsLookedUpOncePerList) {
    finish(bobSide->inbox->reset()); // Bob's inbox stores nothing meanwhile
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("never stored on Bob's side"))).handed());
    // Handed is not yet on the server: the list must find the message as the last one.
    ASSERT_TRUE(waitFor([&] {
        const QList<Match> matches = finish(bobSide->safespace->getMatches());
        return !matches.isEmpty() && matches.first().lastMessage.has_value();
    }));
    // Empties the log after the preparations, so that only lookups made for the list are counted.
    Logger::resetForTests();
    const QString lookup =
        QStringLiteral("MessageStore: no file yet for ") + SafespaceHistory::conversationKey(ada->uuid);
    // Counts lookups by the line the store logs when a conversation has no file. The test depends
    // on that wording and on Bob's store staying empty for Ada.
    const auto lookups = [&] { return Logger::buffer().filter(lookup).size(); };

    auto list = openList(*bobSide);
    ASSERT_EQ(list->matches().size(), 1);
    // The first lookup has to be seen before the refreshes start; otherwise a late first one could
    // be taken for a repeat.
    ASSERT_TRUE(waitFor([&] { return lookups() == 1; }));
    for (int i = 0; i < 3; ++i)
        finish(list->silentRefresh());
    // Proving that nothing happens takes time: this gives a stray second lookup up to a second to
    // appear.
    EXPECT_FALSE(waitFor([&] { return lookups() > 1; }, 1000)) << lookups() << " lookups";
    ASSERT_TRUE(list->matches().first().lastMessage.has_value());
    EXPECT_EQ(list->previewText(*list->matches().first().lastMessage), SafespaceController::kLockedPreview);
}

TEST_F(SafespaceListE2e, ARouletteTextStandsInForAMissingSafespaceMessage) {
    struct Case {
        const char *name;
        QString type;
        QString content;
        bool shown;
    };
    // Only readable text may stand in. The image's content is an address and the last text is a
    // decryption notice, and neither should appear as a preview.
    const std::vector<Case> cases = {
        {"a text", QStringLiteral("TEXT"), QStringLiteral("from the roulette"), true},
        {"an image", QStringLiteral("IMAGE"), QStringLiteral("https://example.invalid/p.jpg"), false},
        {"an undecryptable text", QStringLiteral("TEXT"), QStringLiteral("[Message could not be decrypted]"), false},
    };
    for (const Case &c : cases) {
        ChatMessage roulette;
        roulette.id = QStringLiteral("42");
        roulette.senderId = bob->identityId();
        roulette.recipientId = ada->identityId();
        roulette.content = c.content;
        roulette.messageType = c.type;
        roulette.timestamp = DateTime::now();
        ada->chats->updateChatHistoryCache(bob->identityId(), {roulette});
        auto list = openList(*adaSide);
        ASSERT_EQ(list->matches().size(), 1) << c.name;
        if (c.shown) {
            ASSERT_TRUE(waitFor([&] { return list->matches().first().lastMessage.has_value(); })) << c.name;
            const SafeSpaceMessage &last = *list->matches().first().lastMessage;
            EXPECT_EQ(last.id, "roulette_42") << c.name;
            EXPECT_FALSE(last.isMine) << c.name;
            EXPECT_EQ(list->previewText(last), c.content) << c.name;
        } else {
            finish(list->silentRefresh());
            EXPECT_FALSE(list->matches().first().lastMessage.has_value()) << c.name;
        }
        // Closes this case's list before the next case changes the cache. TearDown disposes it
        // again, so dispose() has to bear a second call.
        list->dispose();
    }
}

TEST_F(SafespaceListE2e, AMatchedPartnerShowsUnderMessagesAndNotUnderLikes) {
    // Checked from both accounts, since each of them both sent and received a like.
    for (SafespaceSide *s : {adaSide, bobSide}) {
        auto list = openList(*s);
        EXPECT_EQ(list->matches().size(), 1);
        EXPECT_TRUE(list->likes().isEmpty()) << "the like became the match";
    }
}

TEST_F(SafespaceListE2e, ReadingOnOneDeviceClearsTheUnreadCountOnTheAccountsOtherDevice) {
    // A second installation of Bob's account with a side of its own; it shares the account with
    // bobSide but has its own list and live connection.
    e2e::ChatInstallation &phone = addDevice(*bob, QStringLiteral("bob-phone"));
    auto list = openList(side(phone));
    phone.awaitSubscriptions();
    // Runs every reload a live frame schedules until the list shows `unread`.
    const auto showsUnread = [&](qint64 unread) {
        // Reloads wait on the test clock, which moves only when told to. The clock is advanced
        // only while a reload is pending, and the loop repeats because another frame may schedule
        // a new one.
        return waitFor([&] {
            if (list->hasPendingRefresh()) clock->advance(SafespaceController::kRefreshDebounceMs);
            return !list->matches().isEmpty() && list->matches().first().unreadCount == unread;
        });
    };

    // Ada's chat marks Bob's messages read as it opens; Bob's devices hear it.
    auto atAda = open(*adaSide);
    // Waits for the frame caused by Ada opening her chat, so that its reload is not mistaken later
    // for the one that brings the new message.
    ASSERT_TRUE(waitFor([&] { return list->hasPendingRefresh(); }));
    ASSERT_TRUE(showsUnread(0));
    clock->advance(1000);
    ASSERT_TRUE(finish(atAda->sendMessage(QStringLiteral("are you there?"))).handed());
    ASSERT_TRUE(showsUnread(1));

    // Bob reads it on his computer: his phone's list follows.
    open(*bobSide);
    // Nothing was done on the phone itself. The computer's chat stays open although its pointer
    // was dropped, because open() also keeps it in the fixture.
    EXPECT_TRUE(showsUnread(0)) << "the read mark reached the phone";
}

TEST_F(SafespaceListE2e, LiveFramesReloadOncePerBurstAndReactionUpdatesNotAtAll) {
    auto list = openList(*bobSide);
    struct Case {
        const char *name;
        QList<QByteArray> bodies;
        bool refresh;
    };
    const std::vector<Case> cases = {
        {"five typing frames", QList<QByteArray>(5, R"({"type":"TYPING","sender_uuid":"x","content":"START"})"), true},
        {"a reaction update", {R"({"type":"REACTION_UPDATE","message_id":"1","reactions":[]})"}, false},
        {"not an object", {"[1,2]", "nonsense", ""}, false},
        {"a match announcement", {R"({"type":"MATCH_CREATED","partner_id":"p"})"}, true},
    };
    // The cases share one list, so each has to end with no reload pending; otherwise the next
    // would start with a leftover.
    for (const Case &c : cases) {
        for (const QByteArray &body : c.bodies) {
            list->receiveFrame(frameOf(body));
            // Spaces the frames 100 ms apart. Five of them arrive at 0 to 400 ms, so a delay
            // counted from the last ends at 1,200 ms and one counted from the first would end at
            // 800.
            clock->advance(100);
        }
        EXPECT_EQ(list->hasPendingRefresh(), c.refresh) << c.name;
        if (!c.refresh) continue;
        // 100 ms have already passed since the last frame, so this stops 1 ms short of the delay:
        // 100 + 699 = 799. The single millisecond below then completes it.
        clock->advance(SafespaceController::kRefreshDebounceMs - 101);
        EXPECT_TRUE(list->hasPendingRefresh()) << c.name << ": 800 ms after the last frame, not the first";
        clock->advance(1);
        EXPECT_FALSE(list->hasPendingRefresh()) << c.name;
    }
}

} // namespace
} // namespace cv::chat::test
