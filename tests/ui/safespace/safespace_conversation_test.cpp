// The Safespace conversation engine both Safespace chats use, on Ada's side
// with Bob as the partner: each kind of incoming frame changes the owner's
// list and calls the owner's hooks as the table says (frames of another
// conversation or of anyone but the partner change nothing), a message the
// list holds already is reconciled or dropped as the owner chose, and a text
// leaves with its reply and takes its server id from its echo, or is neither
// sent nor shown when it cannot be encrypted.

#include <QCoreApplication>
#include <algorithm>

#include "data/services/crypto/encryption_service.h"
#include "data/services/live/web_socket_service.h"
#include "safespace_e2e.h"
#include "ui/safespace/safespace_conversation.h"

namespace cv::chat::test {
namespace {

using e2e::finish;
using e2e::waitFor;

// This id plays a send the server has not confirmed yet: the echo row expects the message under it
// to become 12, while the own message 3 keeps its id.
const QString kPending = QStringLiteral("1700000000001");

// The owner's list, newest first.
class PlainList final : public SafespaceMessageList {
public:
    int count() const override { return int(messages.size()); }
    // Hands out a reference into the list, which holds only until the next prepend, removal or
    // other change of it.
    const SafeSpaceMessage &at(int index) const override { return messages[index]; }
    // Scans from the newest message and returns the first match, or -1 when the id is not held.
    // The index goes stale with the next prepend or removal.
    int indexOf(const QString &id) const override {
        for (int i = 0; i < messages.size(); ++i)
            if (messages[i].id == id) return i;
        return -1;
    }
    // The message keeps its place, so a confirmed or edited one does not move in the list. The
    // index must come from a lookup that found something, since there is no check for -1.
    void replaceAt(int index, SafeSpaceMessage message) override { messages[index] = std::move(message); }
    void removeAt(int index) override { messages.removeAt(index); }
    // Index 0 is the newest message, so a new one goes to the front and moves every index found
    // earlier up by one.
    void prepend(SafeSpaceMessage message) override { messages.prepend(std::move(message)); }

    // Open to the tests, which seed it and read it directly instead of going through the
    // interface.
    QList<SafeSpaceMessage> messages;
};

// Leaves the read state, the edit time and the reactions at their defaults, so a seed is described
// as id and text alone. Every seed takes the current time, so the order of a seeded list comes
// from where the test puts each message.
SafeSpaceMessage seeded(const QString &id, const QString &content, bool isMine) {
    SafeSpaceMessage message;
    message.id = id;
    message.content = content;
    message.isMine = isMine;
    message.timestamp = DateTime::now();
    return message;
}

// "id text", then what else shows: read (own), edited, reactions.
QString describe(const SafeSpaceMessage &message) {
    // The marker replaces the content, so a row for a deleted message reads the same whatever text
    // is left in it.
    QString line = message.id + ' ' + (message.deletedForAll ? QStringLiteral("<deleted>") : message.content);
    // The read mark shows for own messages only: after a READ frame "3 mine" becomes "3 mine
    // read", and "2 theirs" stays as it is.
    if (message.isMine && message.isRead) line += QStringLiteral(" read");
    if (message.editedAt) line += QStringLiteral(" edited");
    // Only the emoji is printed; the count and whose reaction it is do not show in a row.
    for (const MessageReaction &reaction : message.reactions)
        line += ' ' + reaction.emoji;
    return line;
}

QString ids(const QList<SafeSpaceMessage> &messages) {
    QStringList out;
    for (const SafeSpaceMessage &message : messages)
        out << message.id;
    return out.join(',');
}

Json timestamp() { return toStd(DateTime::now().toUtc().toIso8601()); }

class SafespaceConversationTest : public SafespaceE2eTest {
protected:
    // Ada's engine; every hook writes a line to `events`.
    std::unique_ptr<SafespaceConversation> make(SafespaceConversationOptions options = {},
                                                const QString &partner = QString()) {
        // The conversation takes ownership of the list, so the plain pointer is taken before the
        // move. It is good only as long as that conversation lives, and the next call points it at
        // a new, empty list.
        auto owned = std::make_unique<PlainList>();
        list = owned.get();
        SafespaceConversationHooks hooks;
        hooks.changed = [this] { events << QStringLiteral("changed"); };
        // The engine is always told that its owner is still there, so no frame or send is cut
        // short by a closed chat.
        hooks.ended = [] { return false; };
        hooks.store = [this](const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds) {
            QStringList removed(removedIds.begin(), removedIds.end());
            // A QSet has no fixed order, so the ids are sorted to give the same event line on
            // every run.
            removed.sort();
            events << QStringLiteral("store ") + ids(messages) +
                          (removed.isEmpty() ? QString() : QStringLiteral(" without ") + removed.join(','));
        };
        hooks.edited = [this](const QString &id) { events << QStringLiteral("edited ") + id; };
        hooks.preview = [this](const QString &id, const QString &text) {
            events << QStringLiteral("preview ") + id + ' ' + text;
        };
        hooks.partnerMessage = [this] { events << QStringLiteral("partner message"); };
        hooks.partnerTyping = [this](bool typing) { events << (typing ? "typing" : "not typing"); };
        hooks.unmatched = [this] { events << QStringLiteral("unmatched"); };
        // An empty partner stands for Bob; the encryption test passes another uuid to get a
        // partner without devices. The hooks write into this fixture, so it must outlive the
        // conversation.
        return std::make_unique<SafespaceConversation>(
            partner.isEmpty() ? bob->uuid : partner,
            SafespaceConversationServices{ada->services(), adaSide->inbox->sharedHistory()}, std::move(owned),
            std::move(hooks), owner.token(), std::move(options));
    }

    // Bob's text as the server hands it to Ada, with her envelope.
    Json fromBob(const QString &id, const QString &text) {
        // The text is really encrypted by Bob's service for Ada's account and appears nowhere else
        // in the frame. A row that expects "10 hello" therefore passes only if the engine decrypts
        // the envelopes.
        Json envelopes = Json::array();
        for (const Json &envelope : finish(bob->encryption->envelopes().encryptEnvelopesJson(text, ada->uuid)))
            envelopes.push_back(envelope);
        return {{"id", toStd(id)},        {"partner_uuid", toStd(bob->uuid)},
                {"is_mine", false},       {"timestamp", timestamp()},
                {"message_type", "TEXT"}, {"sender_device_id", toStd(bob->deviceId())},
                {"envelopes", envelopes}};
    }

    QStringList shown() const {
        QStringList out;
        for (const SafeSpaceMessage &message : list->messages)
            out << describe(message);
        return out;
    }

    // Its token goes to every conversation made here. As a member of the fixture it outlives the
    // conversations, which are locals of the test bodies.
    LifetimeGuard owner;
    // Null until make() has run, so seeding and shown() come after it.
    PlainList *list = nullptr;
    // Lines stand in the order the hooks ran. make() does not empty it, so a test that compares
    // the whole list clears it first.
    QStringList events;
};

// Frames go straight into receive() without passing through the server, so each row tests one
// frame against the same three held messages.
TEST_F(SafespaceConversationTest, EachIncomingFrameKindChangesTheListAndCallsTheHooksAsTheTableSays) {
    const Json hello = fromBob(QStringLiteral("10"), QStringLiteral("hello"));
    const Json editOfTheirs = {
        {"type", "EDIT"},
        {"id", "2"},
        {"edited_at", timestamp()},
        {"sender_device_id", toStd(bob->deviceId())},
        {"envelopes", fromBob(QStringLiteral("2"), QStringLiteral("theirs, changed"))["envelopes"]}};
    // Differs from the accepted frame in the partner alone. Its envelopes are still valid for Ada,
    // so only the check of the partner can keep it out.
    Json otherConversation = hello;
    otherConversation["partner_uuid"] = "someone-else";
    Json withoutPartner = hello;
    withoutPartner.erase("partner_uuid");
    // The echo brings neither text nor envelopes, so the "pending" in "12 pending" has to come
    // from the message already held.
    const Json echo = {{"id", "12"},
                       {"partner_uuid", toStd(bob->uuid)},
                       {"is_mine", true},
                       {"timestamp", timestamp()},
                       {"message_type", "TEXT"},
                       {"sender_device_id", toStd(ada->deviceId())}};
    const Json reaction = {{"type", "REACTION_UPDATE"},
                           {"message_id", "2"},
                           {"reactions", Json::array({{{"emoji", "👍"}, {"count", 1}, {"is_mine", false}}})}};
    const Json bobUuid = toStd(bob->uuid);

    // The seeded list in the words of describe(). Rows whose frame must change nothing expect
    // exactly this, so it has to match the messages seeded in the loop below.
    const QStringList seed{kPending + " pending", "3 mine", "2 theirs"};
    struct Case {
        const char *name;
        Json frame;
        QStringList list;   // the owner's list afterwards
        QStringList events; // the hooks, in order
    };
    // The event lists also fix what is not called. A read mark changes both own messages but
    // stores nothing. An own edit without an envelope keeps the text "mine", is marked edited and
    // stored, and gives no preview because there is no new text. The echo stores 12 and names the
    // temporary id as removed, so the stored copy does not keep both.
    const std::vector<Case> cases = {
        {"a new text of the partner, decrypted",
         hello,
         {"10 hello", kPending + " pending", "3 mine", "2 theirs"},
         {"preview 10 hello", "partner message", "changed"}},
        {"a message of another conversation", otherConversation, seed, {}},
        {"a message without its partner", withoutPartner, seed, {}},
        {"the echo of the pending send",
         echo,
         {"12 pending", "3 mine", "2 theirs"},
         {"store 12 without " + kPending, "preview 12 pending", "changed"}},
        {"a reaction", reaction, {kPending + " pending", "3 mine", "2 theirs 👍"}, {"store 2", "changed"}},
        {"a reaction to a message not held",
         {{"type", "REACTION_UPDATE"}, {"message_id", "99"}, {"reactions", Json::array()}},
         seed,
         {}},
        {"read by the partner",
         {{"type", "READ"}, {"reader_id", bobUuid}},
         {kPending + " pending read", "3 mine read", "2 theirs"},
         {"changed"}},
        {"read by someone else", {{"type", "READ"}, {"reader_id", "someone-else"}}, seed, {}},
        {"an own edit without an envelope for this device",
         {{"type", "EDIT"}, {"id", "3"}, {"edited_at", timestamp()}, {"envelopes", Json::array()}},
         {kPending + " pending", "3 mine edited", "2 theirs"},
         {"store 3", "edited 3", "changed"}},
        {"an edit of the partner's text, decrypted",
         editOfTheirs,
         {kPending + " pending", "3 mine", "2 theirs, changed edited"},
         {"store 2", "edited 2", "preview 2 theirs, changed", "changed"}},
        {"an edit of a message not held", {{"type", "EDIT"}, {"id", "99"}, {"envelopes", Json::array()}}, seed, {}},
        {"a deletion for everyone",
         {{"type", "DELETE"}, {"message_id", "2"}},
         {kPending + " pending", "3 mine", "2 <deleted>"},
         {"store 2", "changed"}},
        {"the partner types", {{"type", "TYPING"}, {"sender_uuid", bobUuid}, {"content", "START"}}, seed, {"typing"}},
        {"the partner stops",
         {{"type", "TYPING"}, {"sender_uuid", bobUuid}, {"content", "STOP"}},
         seed,
         {"not typing"}},
        {"someone else types", {{"type", "TYPING"}, {"sender_uuid", "someone-else"}, {"content", "START"}}, seed, {}},
        {"the pair unmatched", {{"type", "UNMATCH"}, {"partner_id", bobUuid}}, seed, {"unmatched"}},
        {"another pair unmatched", {{"type", "UNMATCH"}, {"partner_id", "someone-else"}}, seed, {}},
        {"a kind this conversation has no use for", {{"type", "LIKE_RECEIVED"}}, seed, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto conversation = make();
        // Seeded after make(), which has just replaced the list with an empty one.
        list->messages = {seeded(kPending, "pending", true), seeded("3", "mine", true), seeded("2", "theirs", false)};
        events.clear();
        conversation->receive(c.frame);
        // Decryption finishes later, so a row with hooks waits until as many lines have arrived as
        // it expects. A row without hooks has nothing to wait for and just lets queued events run.
        // A wait that times out is not checked here, because the comparisons below then show what
        // is missing.
        if (c.events.isEmpty())
            QCoreApplication::processEvents();
        else
            waitFor([&] { return events.size() >= c.events.size(); });
        EXPECT_EQ(shown(), c.list);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(SafespaceConversationTest, AMessageTheListHoldsAlreadyIsReconciledOrDroppedAsTheOwnerChose) {
    // The frame repeats a held id with a reaction but without text or envelopes. When reconciled,
    // "2 theirs" must become "2 theirs 👍", which shows that the missing text does not blank the
    // held one.
    const Json again = {{"id", "2"},
                        {"partner_uuid", toStd(bob->uuid)},
                        {"is_mine", false},
                        {"timestamp", timestamp()},
                        {"reactions", Json::array({{{"emoji", "👍"}, {"count", 1}}})}};
    using Repeat = SafespaceConversationOptions::Repeat;
    struct Case {
        const char *name;
        Repeat repeat;
        QStringList list;
        QStringList events;
    };
    const std::vector<Case> cases = {
        {"reconciled: the held text stays, the server's state comes in",
         Repeat::Reconcile,
         {"2 theirs 👍"},
         {"partner message", "changed"}},
        {"dropped", Repeat::Drop, {"2 theirs"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto conversation = make({QString(), c.repeat});
        list->messages = {seeded("2", "theirs", false)};
        events.clear();
        conversation->receive(again);
        // One pass is enough for both rows, as the frame has no envelopes to decrypt.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), c.list);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(SafespaceConversationTest, ATextLeavesWithItsReplyAndItsEchoTakesTheServerId) {
    // This test sends through the server and needs a real match; the fixture makes none by itself,
    // and the tests that feed frames directly do without.
    likeEachOther();
    auto conversation = make();
    // Listening starts before the send, and the subscriptions are awaited, because the echo comes
    // back as a live frame and would otherwise be missed.
    const auto stop = conversation->listen(
        QStringLiteral("conversation-test"), [&](const Json &frame) { conversation->receive(frame); },
        QStringLiteral("frame decode failed"));
    ada->awaitSubscriptions();
    ReplyPreview quote;
    quote.id = QStringLiteral("7");
    quote.content = QStringLiteral("quoted");
    int taken = 0;
    // Counts its calls: the composer gives up its reply exactly once, when the text really leaves.
    const auto takeComposer = [&] {
        ++taken;
        return SafespaceReply{quote.id, quote};
    };

    const SendResult sent = finish(conversation->sendText(QStringLiteral("hi bob"), takeComposer,
                                                          SafespaceTextFailure{"text send failed", std::nullopt, {}}));
    ASSERT_TRUE(sent.handed()) << sent.error.toStdString();
    EXPECT_EQ(taken, 1);
    // The result keeps the temporary id even if the echo has already put the server's id into the
    // list. The store line below needs it to name the entry that was replaced.
    EXPECT_TRUE(ChatMessage::isTemporaryId(sent.messageId));

    // The echo may already have come while the send was awaited.
    ASSERT_TRUE(waitFor([&] { return list->count() == 1 && !ChatMessage::isTemporaryId(list->at(0).id); }));
    const SafeSpaceMessage &confirmed = list->messages.first();
    EXPECT_TRUE(confirmed.isMine);
    EXPECT_EQ(confirmed.content, "hi bob");
    EXPECT_EQ(confirmed.replyToId, "7");
    ASSERT_TRUE(confirmed.replyTo.has_value());
    EXPECT_EQ(confirmed.replyTo->content, "quoted");
    // Looks for one line instead of comparing the whole list, since the other hooks write their
    // lines too.
    EXPECT_TRUE(events.contains(QStringLiteral("store ") + confirmed.id + " without " + sent.messageId));

    // Bob's inbox, with no chat open, stored it with what it answers.
    ASSERT_TRUE(waitFor([&] { return stored(*bobSide, ada->uuid).size() == 1; }));
    // Both sides hold the message under the same server id, which is what later edits, reactions
    // and deletions refer to.
    EXPECT_EQ(stored(*bobSide, ada->uuid).first().id, confirmed.id);
    EXPECT_EQ(stored(*bobSide, ada->uuid).first().content, "hi bob");
    EXPECT_EQ(stored(*bobSide, ada->uuid).first().replyToId, "7");
    // The frame handler refers to the local conversation, so listening ends before that is
    // destroyed.
    stop();
}

TEST_F(SafespaceConversationTest, ATextThatCannotBeEncryptedIsNeitherSentNorShownAndIsToldInTheOwnersWords) {
    struct Case {
        const char *name;
        std::optional<QString> error;
    };
    // With no words from the owner, the error carries the cause. Its wording is not fixed here, so
    // the check only asks that it is not empty.
    const std::vector<Case> cases = {
        {"the owner's words", QStringLiteral("Encryption failed, message not sent")},
        {"the cause", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A partner without a single device: nothing can be encrypted for them.
        auto conversation = make({}, QStringLiteral("no-such-account"));
        events.clear();
        int taken = 0;
        int shownFailures = 0;
        const SendResult result = finish(conversation->sendText(
            QStringLiteral("kept in the composer"),
            [&] {
                ++taken;
                return SafespaceReply{};
            },
            SafespaceTextFailure{"text send failed", c.error, [&] { ++shownFailures; }}));
        EXPECT_EQ(result.outcome, SendOutcome::NotSent);
        if (c.error)
            EXPECT_EQ(result.error, *c.error);
        else
            EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(shownFailures, 1);
        // The reply is taken only after encryption has succeeded, so a failed text can be sent
        // again with the same quote.
        EXPECT_EQ(taken, 0) << "the composer keeps its reply";
        EXPECT_TRUE(list->messages.isEmpty());
        EXPECT_TRUE(events.isEmpty());
        // Nothing waits in the live service either, so the text cannot go out later by itself.
        EXPECT_EQ(ada->live->pendingSendCount(), 0);
    }
}

} // namespace
} // namespace cv::chat::test
