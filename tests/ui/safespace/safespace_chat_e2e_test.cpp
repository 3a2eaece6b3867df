// The Safespace end to end: two accounts that met in the roulette like each
// other, the match reaches both inboxes, and the Safespace chat carries
// texts, edits, deletions and reactions that are stored and survive a
// restart, a lost local store and replayed announcements.

#include <QCoreApplication>
#include <algorithm>

#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/live/web_socket_service.h"
#include "safespace_e2e.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

// The destination the inbox itself uses. Tests subscribe to it to see frames arrive and push to it
// to play the server.
const QString kSafespace = QString::fromLatin1(SafespaceInboxController::kDestination);

// Keeps the order of the list, which is newest first in these tests. A message deleted for
// everyone has lost its text, so it is written as "<deleted>" to tell it from a message that is
// merely empty.
QStringList contents(const QList<SafeSpaceMessage> &messages) {
    QStringList out;
    for (const SafeSpaceMessage &message : messages)
        out << (message.deletedForAll ? QStringLiteral("<deleted>") : message.content);
    return out;
}

// Each test starts with Ada and Bob already matched: the base set-up must run first, as the likes
// need both accounts.
class SafespaceChatE2e : public SafespaceE2eTest {
protected:
    void SetUp() override {
        SafespaceE2eTest::SetUp();
        likeEachOther();
    }
    // Lets the debounced saves run and waits until `s` stored `expected`.
    bool storedAs(SafespaceSide &s, const QString &partnerUuid, const QStringList &expected) {
        // The save is due after kPersistDebounceMs on the test's clock, so one millisecond more
        // sets it off. The write itself still takes real time, which is why the store is then
        // polled rather than read once.
        clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);
        return waitFor([&] { return contents(stored(s, partnerUuid)) == expected; });
    }
    // Ada's identity or account goes (the DELETE at `path`): Bob's open chat
    // learns the match ended and his copy of the conversation is purged.
    void expectBobUnmatchedWhenAdaDeletes(const char *path) {
        auto a = open(*adaSide);
        auto b = open(*bobSide);
        exchange(*a, *b, QStringLiteral("short lived"));
        // The text has to be in Bob's store first, or the empty store at the end would prove
        // nothing.
        ASSERT_TRUE(storedAs(*bobSide, ada->uuid, {"short lived"}));
        a->dispose();

        // Ada's chat is closed by now, so what Bob's side learns comes from the deletion on the
        // server and not from her open chat.
        const HttpResponse gone = e2e::finish(ada->api->deleteResource(QUrl(server->baseUrl() + QLatin1String(path))));
        ASSERT_EQ(gone.status, 204);
        EXPECT_TRUE(e2e::waitFor([&] { return b->isUnmatched(); }));
        EXPECT_TRUE(e2e::waitFor([&] { return stored(*bobSide, ada->uuid).isEmpty(); }));
    }
};

// Takes one conversation through its whole life: a text to a closed chat, an answer, an edit, a
// reaction, a deletion for everyone and a restart. Each step waits for the other side before the
// next, since everything travels through the server.
TEST_F(SafespaceChatE2e, InboxStoresAClosedConversationThenTheChatExchangesEditsDeletesReactsAndReloads) {
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("  hello bob  "))).handed());

    // Bob has no chat open: his inbox decrypts, stores and previews it.
    ASSERT_TRUE(waitFor([&] { return contents(stored(*bobSide, ada->uuid)) == QStringList{"hello bob"}; }));
    // The id given by the server. Both sides are addressed with it from here on, so Ada's copy
    // must have taken it from the echo before she edits.
    const QString hello = stored(*bobSide, ada->uuid).first().id;
    EXPECT_EQ(bobSide->inboxChanges, 1);
    EXPECT_EQ(bobSide->inbox->previewById(hello), QStringLiteral("hello bob"));
    ASSERT_TRUE(waitFor([&] { return byId(*a, hello) != nullptr; })) << "the echo gave Ada's copy the server's id";
    // One message and not two: the echo replaced the temporary copy instead of being added next to
    // it.
    EXPECT_EQ(a->messages().size(), 1);

    // Bob opens the chat: the stored text shows (the server's copy can no longer be decrypted).
    auto b = open(*bobSide);
    // The open chat marks its partner as active, and the inbox then leaves the frames of that
    // conversation to the chat.
    EXPECT_EQ(bobSide->inbox->activePartnerUuid(), ada->uuid);
    ASSERT_NE(byId(*b, hello), nullptr);
    EXPECT_EQ(byId(*b, hello)->content, "hello bob");
    EXPECT_FALSE(byId(*b, hello)->isMine);

    const QString reply = exchange(*b, *a, QStringLiteral("hi ada"));
    ASSERT_FALSE(reply.isEmpty());
    EXPECT_EQ(bobSide->inboxChanges, 1) << "the open conversation's frames are the chat's, not the inbox's";

    finish(a->editMessage(hello, QStringLiteral("hello bob!")));
    ASSERT_TRUE(waitFor([&] { return byId(*b, hello)->content == "hello bob!"; }));
    EXPECT_TRUE(byId(*b, hello)->editedAt.has_value());

    // It is one reaction seen from two sides, so it must count as Bob's own in his list and as the
    // partner's in Ada's.
    b->sendReaction(hello, QStringLiteral("👍"));
    ASSERT_TRUE(
        waitFor([&] { return byId(*a, hello)->reactions.size() == 1 && byId(*b, hello)->reactions.size() == 1; }));
    EXPECT_FALSE(byId(*a, hello)->reactions[0].isMine);
    EXPECT_TRUE(byId(*b, hello)->reactions[0].isMine);

    const QString gone = exchange(*a, *b, QStringLiteral("soon gone"));
    a->deleteForEveryone(gone);
    ASSERT_TRUE(waitFor([&] { return byId(*b, gone)->deletedForAll; }));
    // The text itself must be gone, not just hidden behind the flag.
    EXPECT_TRUE(byId(*b, gone)->content.isEmpty());

    // Newest first: the tombstone, Bob's answer, and the first message with its edited text. Both
    // stores have to agree on it.
    const QStringList expected{"<deleted>", "hi ada", "hello bob!"};
    EXPECT_TRUE(storedAs(*bobSide, ada->uuid, expected))
        << contents(stored(*bobSide, ada->uuid)).join('|').toStdString();
    EXPECT_TRUE(storedAs(*adaSide, bob->uuid, expected))
        << contents(stored(*adaSide, bob->uuid)).join('|').toStdString();

    // Bob's program ends and starts again: the conversation reads as before.
    b->dispose();
    // Closing the chat gives up the active partner, so new frames of this conversation are the
    // inbox's again.
    EXPECT_FALSE(bobSide->inbox->activePartnerUuid().has_value());
    // The order matters: the program restarts, then the live connection comes up, then the
    // Safespace objects are built anew, and only then can the chat be opened.
    bob->restart();
    bob->connectLive();
    rebuild(*bobSide);
    auto again = open(*bobSide);
    EXPECT_EQ(contents(again->messages()), expected);
}

// Four messages are sent and three different things happen to them: two stay, one is deleted for
// everyone and one only on this device. After the local copy is lost, the archive has to bring
// back the first three and keep the last one out.
TEST_F(SafespaceChatE2e, ALostLocalStoreIsRestoredFromTheArchiveWithoutDeletedMessages) {
    auto a = open(*adaSide);
    auto b = open(*bobSide);
    const QString kept = exchange(*a, *b, QStringLiteral("kept"));
    const QString deletedForAll = exchange(*a, *b, QStringLiteral("deleted for everyone"));
    const QString deletedHere = exchange(*a, *b, QStringLiteral("deleted on this device"));
    const QString answer = exchange(*b, *a, QStringLiteral("an answer"));
    a->deleteForEveryone(deletedForAll);
    a->deleteMessageLocally(deletedHere);
    const QString key = SafespaceHistory::conversationKey(bob->uuid);
    // Three of the four are left: the message deleted for everyone stays as a tombstone, the one
    // deleted here leaves no trace.
    ASSERT_TRUE(storedAs(*adaSide, bob->uuid, (QStringList{"an answer", "<deleted>", "kept"})));
    // The archive is written apart from the local store, so it is awaited on its own. If the store
    // were removed earlier, the restore could start from an incomplete archive. The three entries
    // include the tombstone; the id of the fourth message must be in the list of deleted ids.
    ASSERT_TRUE(waitFor([&] {
        const auto archived = finish(ada->archive->fetch(key));
        const auto removed = finish(ada->archive->fetchDeletedIds(key));
        return archived.size() == 3 && removed.contains(deletedHere);
    }));

    // The device loses its stored conversation; the program starts again.
    a->dispose();
    // Comes after the chat was disposed, since an open chat could save the conversation again.
    finish(ada->store->remove(key));
    ada->restart();
    ada->connectLive();
    rebuild(*adaSide);
    auto restored = open(*adaSide);
    EXPECT_EQ(contents(restored->messages()), (QStringList{"an answer", "<deleted>", "kept"}));
    // Must be missing altogether; a tombstone would be wrong here, as that is for messages deleted
    // for everyone.
    EXPECT_EQ(restored->messageById(deletedHere), nullptr);
    ASSERT_NE(restored->messageById(kept), nullptr);
    // Which side wrote a message has to survive the archive as well, or own messages would come
    // back as the partner's.
    EXPECT_TRUE(restored->messageById(kept)->isMine);
    EXPECT_EQ(restored->messageById(answer)->content, "an answer");
}

// A second device of the account restores the key backup at its key set-up,
// which carries the database key: opening the conversation there brings the
// history back from the archive, without what was deleted for everyone
// (a tombstone) or on one of the account's devices (left out).
TEST_F(SafespaceChatE2e, ASecondDeviceRestoresTheHistoryFromTheArchiveWithoutDeletedMessages) {
    auto a = open(*adaSide);
    auto b = open(*bobSide);
    const QString kept = exchange(*a, *b, QStringLiteral("kept"));
    const QString deletedForAll = exchange(*a, *b, QStringLiteral("deleted for everyone"));
    const QString deletedHere = exchange(*a, *b, QStringLiteral("deleted on this device"));
    const QString answer = exchange(*b, *a, QStringLiteral("an answer"));
    a->deleteForEveryone(deletedForAll);
    a->deleteMessageLocally(deletedHere);
    const QString key = SafespaceHistory::conversationKey(bob->uuid);
    ASSERT_TRUE(storedAs(*adaSide, bob->uuid, (QStringList{"an answer", "<deleted>", "kept"})));
    // The laptop has no local copy to fall back on, so the archive must hold both deletions before
    // that device opens the conversation.
    ASSERT_TRUE(waitFor([&] {
        const auto archived = finish(ada->archive->fetch(key));
        const auto removed = finish(ada->archive->fetchDeletedIds(key));
        return archived.size() == 3 && removed.contains(deletedHere);
    }));

    e2e::ChatInstallation &laptop = addDevice(*ada, "ada-laptop", e2e::ChatInstallation::Keys::restoredFromBackup);
    // The same database key but a different device id: the laptop is a device of its own and can
    // still read what the first one archived.
    EXPECT_TRUE(finish(laptop.encryption->getDatabaseKey()) == finish(ada->encryption->getDatabaseKey()));
    EXPECT_NE(laptop.deviceId(), ada->deviceId());
    SafespaceSide &laptopSide = side(laptop);
    auto restored = open(laptopSide);
    EXPECT_EQ(contents(restored->messages()), (QStringList{"an answer", "<deleted>", "kept"}));
    EXPECT_EQ(restored->messageById(deletedHere), nullptr);
    ASSERT_NE(restored->messageById(kept), nullptr);
    EXPECT_TRUE(restored->messageById(kept)->isMine);
    EXPECT_EQ(restored->messageById(answer)->content, "an answer");
    EXPECT_TRUE(storedAs(laptopSide, bob->uuid, (QStringList{"an answer", "<deleted>", "kept"})))
        << "the restored history is stored on the new device";
}

// A deletion frame names only the message. The inbox finds the closed
// conversation holding it (one it stored itself, or after a restart the
// stored one of a known match) and turns the stored copy and the archive
// entry into the tombstone at once, not when the chat next opens.
TEST_F(SafespaceChatE2e, ADeletionInAClosedConversationReachesItsStoredCopyAndArchiveEntryAtOnce) {
    // The second round builds on the history of the first, which already holds one tombstone.
    // Sizes are therefore compared with the count before the send: 0 to 1 in the first round, 1 to
    // 2 in the second.
    for (const bool restartFirst : {false, true}) {
        SCOPED_TRACE(restartFirst ? "after a restart" : "in the same run");
        auto a = open(*adaSide);
        const QString key = SafespaceHistory::conversationKey(ada->uuid);
        const int before = int(stored(*bobSide, ada->uuid).size());
        clock->advance(1000);
        ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("soon gone"))).handed());
        ASSERT_TRUE(waitFor([&] { return int(stored(*bobSide, ada->uuid).size()) == before + 1; }));
        const QString gone = stored(*bobSide, ada->uuid).first().id;
        // The deletion below names the server's id, so Ada's copy must have taken it from the echo
        // first.
        ASSERT_TRUE(waitFor([&] { return byId(*a, gone) != nullptr; }));
        // The entry has to be archived before the deletion, so that there is something for the
        // tombstone to replace.
        ASSERT_TRUE(waitFor([&] {
            const auto archived = finish(bob->archive->fetch(key));
            return std::any_of(archived.begin(), archived.end(),
                               [&](const Json &entry) { return json::idTextOr(entry, "id") == gone; });
        }));
        if (restartFirst) {
            bob->restart();
            bob->connectLive();
            rebuild(*bobSide);
            // The deletion arrives as a live frame, so Bob's subscriptions must stand before Ada
            // sends it, or it would pass him by.
            bob->awaitSubscriptions();
            // After a restart the inbox has not stored this conversation itself; loading the
            // matches tells it where to look for the message id.
            finish(bobSide->safespace->getMatches());
        }

        // Read just before the deletion, so the wait below ends with the change that the deletion
        // makes.
        const int changes = bobSide->inboxChanges;
        a->deleteForEveryone(gone);
        ASSERT_TRUE(waitFor([&] { return bobSide->inboxChanges > changes; }));
        // Read once, without waiting: when the inbox reports the change, the stored copy must
        // already be the tombstone.
        const QList<SafeSpaceMessage> list = stored(*bobSide, ada->uuid);
        ASSERT_FALSE(list.isEmpty());
        EXPECT_EQ(list.first().id, gone);
        EXPECT_TRUE(list.first().deletedForAll);
        EXPECT_TRUE(list.first().content.isEmpty());
        EXPECT_FALSE(bobSide->inbox->previewById(gone).has_value());
        ASSERT_TRUE(waitFor([&] {
            // A missing entry also counts as not done, so the archive must really hold the
            // tombstone and not merely have dropped the message.
            for (const Json &entry : finish(bob->archive->fetch(key)))
                if (json::idTextOr(entry, "id") == gone) return json::boolean(entry, "deleted_for_all", false);
            return false;
        })) << "the archive entry is the tombstone";
        a->dispose();
    }
}

// The same kind of frame must do nothing when it repeats a known match and must clear the
// conversation when the match is newer than the stored messages. Taking a replay for a new match
// would cost the user the history.
TEST_F(SafespaceChatE2e, AnnouncementsOfTheKnownMatchWipeNothingAndANewerMatchDropsOnlyTheEarlierHistory) {
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("before"))).handed());
    ASSERT_TRUE(waitFor([&] { return stored(*bobSide, ada->uuid).size() == 1; }));
    const Match match = matchOf(*bobSide); // Bob's service now knows the match
    int seen = 0;
    // Counts the frames that arrive on the destination, so the test knows a pushed frame was
    // delivered even when it changes nothing.
    const auto unsubscribe = bob->live->subscribe(kSafespace, [&](const StompFrame &) { ++seen; });

    struct Case {
        const char *name;
        Json frame;
        QStringList expected;
    };
    // The time of the match Bob already knows, so the first case is an exact replay. The other
    // time lies an hour ahead and so after the stored message.
    const std::string matchedAt = toStd(match.matchedAt.toUtc().toIso8601());
    const std::string later = toStd(DateTime::now().addMs(3'600'000).toUtc().toIso8601());
    // The cases share one conversation, and the one that clears it has to be the last, because
    // nothing is stored again in between.
    const std::vector<Case> cases = {
        {"a replay of the same match",
         {{"type", "MATCH_CREATED"}, {"partner_id", toStd(ada->uuid)}, {"matched_at", matchedAt}},
         {"before"}},
        {"a repeat without a time", {{"type", "MATCH_CREATED"}, {"partner_id", toStd(ada->uuid)}}, {"before"}},
        {"an empty partner", {{"type", "MATCH_CREATED"}, {"partner_id", ""}}, {"before"}},
        {"a match made after the stored messages",
         {{"type", "MATCH_CREATED"}, {"partner_id", toStd(ada->uuid)}, {"matched_at", later}},
         {}},
    };
    for (const Case &c : cases) {
        const int before = seen;
        pushToUser(*bob, kSafespace, c.frame);
        // Without this wait the first three cases would pass even if the frame had not arrived
        // yet, as they expect no change.
        ASSERT_TRUE(waitFor([&] { return seen > before; })) << c.name;
        // The load waits behind any purge the frame queued.
        EXPECT_EQ(contents(stored(*bobSide, ada->uuid)), c.expected) << c.name;
    }
    unsubscribe();
}

TEST_F(SafespaceChatE2e, AnUnmatchClosesTheChatAndClearsBothSides) {
    auto a = open(*adaSide);
    auto b = open(*bobSide);
    exchange(*a, *b, QStringLiteral("short lived"));
    ASSERT_TRUE(storedAs(*adaSide, bob->uuid, {"short lived"}));
    int closed = 0;
    a->setCloseHandler([&] { ++closed; });
    // Bob unmatches with his chat closed while Ada's is still open, so the clearing is checked for
    // both situations.
    b->dispose();

    ASSERT_TRUE(finish(bobSide->safespace->deleteMatch(ada->uuid)));
    ASSERT_TRUE(waitFor([&] { return a->isUnmatched(); }));
    // The close handler must run exactly once, however the end of the match reaches the chat.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(
        waitFor([&] { return stored(*adaSide, bob->uuid).isEmpty() && stored(*bobSide, ada->uuid).isEmpty(); }));
    const QString key = SafespaceHistory::conversationKey(bob->uuid);
    // The archive must be emptied too, or the next opening could restore the purged conversation
    // from it.
    EXPECT_TRUE(waitFor([&] { return finish(ada->archive->fetch(key)).empty(); }));
    // Nothing the closed chat does afterwards writes the purged history again.
    clock->advance(SafeSpaceChatController::kPersistDebounceMs + 1);
    // The debounce time has passed and the chat is now disposed as well, so a late save has had
    // both chances to bring the history back.
    a->dispose();
    EXPECT_TRUE(stored(*adaSide, bob->uuid).isEmpty());
    EXPECT_FALSE(adaSide->inbox->cachedConversation(bob->uuid).has_value());
}

TEST_F(SafespaceChatE2e, ADeletedIdentityUnmatchesThePartnersOpenChat) {
    expectBobUnmatchedWhenAdaDeletes("/api/v1/identity");
}

TEST_F(SafespaceChatE2e, ADeletedAccountUnmatchesThePartnersOpenChatAndLosesItsLiveSession) {
    expectBobUnmatchedWhenAdaDeletes("/api/v1/users/me");
    // The live session ends some time after the request was answered, so the count is polled.
    EXPECT_TRUE(waitFor([&] { return liveSessionsOf(ada->uuid) == 0; }));
}

// Two listeners with different owners share one destination, and a frame has to reach both.
TEST_F(SafespaceChatE2e, TheSafespaceChatAndAListenerOwnedByThePartnerBothReceive) {
    auto b = open(*bobSide);
    auto a = open(*adaSide);
    // The private chat with the same partner listens under the partner's uuid.
    int privateChatFrames = 0;
    // The last argument names the owner of the subscription. It must stand beside the Safespace
    // chat's own one and not replace it.
    const auto unsubscribe = bob->live->subscribe(
        kSafespace, [&](const StompFrame &) { ++privateChatFrames; }, ada->uuid);
    exchange(*a, *b, QStringLiteral("to both"));
    // At least one, because an exchange may bring more than one frame to this destination.
    EXPECT_GE(privateChatFrames, 1);
    EXPECT_NE(withContent(*b, "to both"), nullptr);
    unsubscribe();
}

// Previews, cached conversations and the active partner belong to one account. If they outlived
// the change, the next account on this program could see the words of the previous one.
TEST_F(SafespaceChatE2e, BindingAnotherAccountForgetsWhatThePreviousOneSaw) {
    auto a = open(*adaSide);
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("private words"))).handed());
    ASSERT_TRUE(waitFor([&] { return bobSide->inboxChanges == 1; }));
    const QString id = stored(*bobSide, ada->uuid).first().id;
    auto b = open(*bobSide);
    // Both are checked beforehand, so the checks after bind() show something forgotten and not
    // something that was never there.
    ASSERT_TRUE(bobSide->inbox->cachedConversation(ada->uuid).has_value());
    ASSERT_TRUE(bobSide->inbox->previewById(id).has_value());
    b->dispose();

    // Only the account's uuid differs from Bob's identity, so the clearing can be due to nothing
    // but the change of account.
    Identity other = bob->identity();
    other.userUuid = QStringLiteral("another-account");
    finish(bobSide->inbox->bind(other));
    EXPECT_FALSE(bobSide->inbox->previewById(id).has_value());
    EXPECT_FALSE(bobSide->inbox->cachedConversation(ada->uuid).has_value());
    EXPECT_FALSE(bobSide->inbox->activePartnerUuid().has_value());
    // Forgetting must not end the subscription: the inbox has to go on receiving for the new
    // account.
    EXPECT_TRUE(bobSide->inbox->isListening());
}

// Three texts are handed over without waiting for the echoes in between, so several temporary
// copies can be pending at once. If the echoes were mixed up, "one" on Ada's side would carry the
// id that "two" has on Bob's, and the comparison of ids would fail.
TEST_F(SafespaceChatE2e, EachPendingSendTakesTheServerIdOfItsOwnEcho) {
    auto a = open(*adaSide);
    auto b = open(*bobSide);
    const QStringList texts{"one", "two", "three"};
    for (const QString &text : texts)
        ASSERT_TRUE(finish(a->sendMessage(text)).handed());
    ASSERT_TRUE(waitFor([&] {
        // Goes on until both lists hold all the texts and none of Ada's copies has a temporary id
        // any more.
        for (const QString &text : texts)
            if (!withContent(*b, text) || !withContent(*a, text) ||
                ChatMessage::isTemporaryId(withContent(*a, text)->id))
                return false;
        return true;
    }));
    for (const QString &text : texts)
        EXPECT_EQ(withContent(*a, text)->id, withContent(*b, text)->id) << text.toStdString();
    // Three and not six: each echo took the place of its temporary copy.
    EXPECT_EQ(a->messages().size(), 3);
    // The temporary copies leave the stored list once their echoes replaced them.
    EXPECT_TRUE(storedAs(*adaSide, bob->uuid, {"three", "two", "one"}));
}

// A failed encryption must leave things as they were before the send, so the user can try again
// with the same text and the same quote.
TEST_F(SafespaceChatE2e, ATextThatCannotBeEncryptedIsNeitherSentNorShownAndTheQuoteStays) {
    // A partner without a single device: nothing can be encrypted for them.
    Match nobody = matchOf(*adaSide);
    nobody.partnerUuid = QStringLiteral("no-such-account");
    auto chat = SafeSpaceChatController::create(adaSide->chatServices(), nobody);
    chats.push_back(chat);
    // With the chat already listening, the failure below is not simply a send made too early.
    ASSERT_TRUE(waitFor([&] { return chat->isListening(); }));
    SafeSpaceMessage quoted;
    quoted.id = QStringLiteral("7");
    quoted.content = QStringLiteral("quoted");
    chat->setReply(quoted);

    const SendResult result = finish(chat->sendMessage(QStringLiteral("kept in the composer")));
    EXPECT_FALSE(result.handed());
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(chat->lastError().isEmpty()) << "the user sees why";
    // No temporary bubble may stay behind, as it would look like a message on its way.
    EXPECT_TRUE(chat->messages().isEmpty());
    ASSERT_TRUE(chat->replyingTo().has_value());
    EXPECT_EQ(chat->replyingTo()->id, "7");
    // Nothing is queued either, so the text cannot go out later without the user knowing.
    EXPECT_EQ(ada->live->pendingSendCount(), 0);
}

} // namespace
} // namespace cv::chat::test
