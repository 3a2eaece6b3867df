// The private chat with a past roulette partner, end to end: two accounts
// (and a second device where it matters) each run the program's services
// against the local backend, pair through the roulette and chat through
// their PrivateChatControllers.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "data/services/crypto/encryption_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "platform/memory_secure_storage.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chat/private_chat_controller.h"
#include "util/async.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

// The waits in open() count subscribers on this queue, and the tests push their handmade frames
// into it, so both concern the queue the chats listen to.
const QString kMessages = QStringLiteral("/user/queue/messages");

// Each test starts with Ada and Bob already paired and no chat open. Controllers made through
// open() are also kept in chats, so TearDown can close them even when an assertion ends the test
// early.
class PrivateChatE2e : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        // The order matters: the first identity is Bob as Ada's chat addresses him, the second is
        // Ada as Bob's chat does. Swapped, each side would open a chat with itself.
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
    }
    void TearDown() override {
        // Some tests dispose a chat themselves and leave it in the list, so dispose() has to
        // tolerate being called a second time.
        for (auto &chat : chats)
            chat->dispose();
        // The references go before the base class tears down, so the fixture keeps no controller
        // alive beyond the services it uses.
        chats.clear();
        ChatE2eTest::TearDown();
    }

    // Opens the chat and waits until its loads are done and its queue is subscribed.
    std::shared_ptr<PrivateChatController> open(ChatInstallation &at, const Identity &partner,
                                                std::shared_ptr<ChatListController> list = nullptr) {
        // Counted before the controller exists, so that its own subscription can be told from
        // earlier ones. The count is per account, not per device: with the laptop's chat open,
        // opening the phone's chat starts from 1 and takes the awaitSubscriptions() path, while a
        // first chat starts from 0 and waits for 1.
        const int subscribed = server->broker().subscriberCount(at.uuid, kMessages);
        PrivateChatServices services = at.privateChatServices();
        // The parameter is empty after this move, which is why the check further down reads
        // services.chatList instead of list.
        services.chatList = std::move(list);
        auto chat = PrivateChatController::create(services, partner);
        // Registered before the waits, so a chat that never finishes loading is still disposed in
        // TearDown.
        chats.push_back(chat);
        EXPECT_TRUE(waitFor([&] { return chat->initialized(); }));
        // Beside a chat list (or the sends still in flight) the queue is subscribed already.
        if (services.chatList || subscribed > 0)
            at.awaitSubscriptions();
        else
            EXPECT_TRUE(waitSubscribed(at, kMessages, subscribed + 1));
        return chat;
    }
    // Returns the first match in list order, or null. The pointer refers to an element of the
    // chat's list, so look the message up again after anything that may change that list. Texts
    // within one test must differ, or an older message satisfies the search.
    static const ChatMessage *withContent(const PrivateChatController &chat, const QString &content) {
        for (const ChatMessage &message : chat.messages())
            if (message.content == content) return &message;
        return nullptr;
    }
    // Keeps the list's order, so comparing the result with an expected list checks order, missing
    // messages and duplicates at once.
    static QStringList contents(const PrivateChatController &chat) {
        QStringList out;
        for (const ChatMessage &message : chat.messages())
            out << message.content;
        return out;
    }
    // Sends and waits until the partner's chat shows the text.
    QString exchange(PrivateChatController &from, PrivateChatController &to, const QString &typed) {
        clock->advance(1000); // one timestamp per message, so the order is plain
        // The chats show the trimmed text, so that is what the lookups need: "  hello bob  " is
        // searched for as "hello bob".
        const QString text = typed.trimmed();
        // A handed send has only been passed on. Delivery and the echo are awaited separately
        // below.
        const SendResult sent = finish(from.sendMessage(typed));
        EXPECT_TRUE(sent.handed()) << sent.error.toStdString();
        // Waiting for the sender's sent state as well means that the sender's copy has had its
        // echo when this returns, so callers can use the returned id on either side. The text must
        // be new to both chats, or the wait ends on an older message.
        EXPECT_TRUE(waitFor([&] {
            return withContent(to, text) && withContent(from, text) &&
                   withContent(from, text)->sendStatus == SendStatus::sent;
        })) << text.toStdString();
        // The id is read from the receiving chat. It is empty if the wait timed out, which lets a
        // caller stop with an assertion instead of following a null pointer.
        const ChatMessage *seen = withContent(to, text);
        return seen ? seen->id : QString();
    }
    // The stored conversation of `at` with `partnerId`.
    static QList<ChatMessage> stored(ChatInstallation &at, const QString &partnerId) {
        // Reads the device's store rather than a controller, so it shows what was really saved,
        // even after the chat closed. A load without a value gives an empty list, so callers can
        // poll this until the expected state appears.
        const auto objects = finish(at.store->load(ChatListService::conversationKey(partnerId)));
        QList<ChatMessage> out;
        if (objects)
            for (const Json &object : *objects)
                out << ChatMessage::fromStoreJson(object);
        return out;
    }

    // Taken from the references addClient() returns; the fixture does not delete them.
    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    std::vector<std::shared_ptr<PrivateChatController>> chats;
};

// One conversation carried through every step: the ids of Ada's "hello bob" and Bob's "hi ada" are
// reused by the later steps, so a step cannot be moved or removed on its own.
TEST_F(PrivateChatE2e, TextReplyReactionEditDeleteTypingAndReadReceipts) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);

    // Text, trimmed; sending until the echo, then sent with the server's id.
    const QString hello = exchange(*a, *b, QStringLiteral("  hello bob  "));
    ASSERT_FALSE(hello.isEmpty());
    const ChatMessage *mine = withContent(*a, "hello bob");
    EXPECT_EQ(mine->id, hello) << "the echo gave the optimistic message its server id";
    EXPECT_FALSE(mine->isTemporary());
    EXPECT_TRUE(waitFor([&] { return withContent(*a, "hello bob")->isRead; })) << "Bob's chat sent a read receipt";

    // A reply carries the quote to the other side.
    b->setReply(*withContent(*b, "hello bob"));
    // The quote is set before the send and must be gone after it, or Bob's next message would
    // quote the same text again.
    ASSERT_TRUE(b->replyingTo().has_value());
    const QString reply = exchange(*b, *a, QStringLiteral("hi ada"));
    EXPECT_FALSE(b->replyingTo().has_value());
    EXPECT_EQ(withContent(*a, "hi ada")->replyToId, hello);
    ASSERT_TRUE(a->resolveReplyPreview(hello).has_value());
    EXPECT_EQ(a->resolveReplyPreview(hello)->content, "hello bob");

    // A reaction shows on both sides once the server has it.
    a->sendReaction(reply, QStringLiteral("👍"));
    // Both lists are awaited because the two chats learn of the reaction independently of each
    // other.
    ASSERT_TRUE(waitFor([&] {
        return withContent(*a, "hi ada")->reactions.size() == 1 && withContent(*b, "hi ada")->reactions.size() == 1;
    }));
    // isMine depends on who is looking: the same reaction is Ada's own in her chat and the
    // partner's in Bob's.
    EXPECT_TRUE(withContent(*a, "hi ada")->reactions[0].isMine);
    EXPECT_FALSE(withContent(*b, "hi ada")->reactions[0].isMine);

    // Bob edits his text; Ada reads the new text.
    EXPECT_TRUE(finish(b->editMessage(reply, QStringLiteral("hi Ada!"))));
    // The finished edit on Bob's side does not say that Ada's chat has processed the change, so
    // her copy is polled.
    ASSERT_TRUE(waitFor([&] { return a->messageById(reply)->content == "hi Ada!"; }));
    EXPECT_TRUE(a->messageById(reply)->editedAt.has_value());
    EXPECT_FALSE(a->canEdit(*a->messageById(reply))) << "not Ada's message";

    // Ada deletes her message for everyone: a tombstone on both sides.
    ASSERT_TRUE(a->canDeleteForEveryone(*a->messageById(hello)));
    a->deleteForEveryone(hello);
    ASSERT_TRUE(waitFor([&] { return b->messageById(hello)->deletedForAll; }));
    EXPECT_TRUE(b->messageById(hello)->content.isEmpty());
    EXPECT_TRUE(a->messageById(hello)->deletedForAll);
    // The list is newest first, so of the two messages "hi ada" is at 0 and the deleted "hello
    // bob" stays at 1. Had the deletion dropped the entry, the index would not be 1.
    EXPECT_EQ(b->messageIndexById(hello), 1) << "the tombstone keeps its place";

    // Likes: the second one makes it mutual and raises the match signal on both sides.
    a->toggleLike();
    ASSERT_TRUE(waitFor([&] { return b->likedByPartner(); }));
    // One like is not a match yet, so the signal must still be at its starting value. Checking
    // this first proves that the later 1 comes from the second like.
    EXPECT_EQ(b->matchSignal().value(), 0);
    b->toggleLike();
    ASSERT_TRUE(waitFor([&] { return a->likedByPartner(); }));
    EXPECT_EQ(a->matchSignal().value(), 1);
    EXPECT_EQ(b->matchSignal().value(), 1);

    // Typing: one START, and STOP two seconds after the last change.
    a->handleTyping(QStringLiteral("h"));
    a->handleTyping(QStringLiteral("he"));
    ASSERT_TRUE(waitFor([&] { return b->isPartnerTyping(); }));
    // Moves the test's clock by exactly the idle time since the last handleTyping() call, so the
    // STOP falls due without two real seconds passing.
    clock->advance(BaseChatController::kTypingIdleMs);
    EXPECT_TRUE(waitFor([&] { return !b->isPartnerTyping(); }));
}

// Only a message's author may edit it or delete it for everyone, and a partner's frame cannot
// remove anything from this device alone. Each case pushes one frame that breaks this rule and
// then checks both messages.
TEST_F(PrivateChatE2e, PartnersForgedEditOrDeleteOfMyMessageChangesNothing) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const QString mineId = exchange(*a, *b, QStringLiteral("my words"));
    const QString bobsId = exchange(*b, *a, QStringLiteral("his words"));
    // Bob's own encryption service makes these envelopes for Ada's account, so the edit is to be
    // refused for its authorship and not because its content is malformed.
    const QList<Json> forgedEnvelopes =
        finish(bob->encryption->envelopes().encryptEnvelopesJson(QStringLiteral("forged"), ada->uuid));

    struct Case {
        const char *name;
        Json frame;
    };
    const std::string bobId = bob->identityId().toStdString();
    const std::string adaId = ada->identityId().toStdString();
    // The frames need a JSON array, while the encryption returns a list of JSON values.
    Json envelopes = Json::array();
    for (const Json &envelope : forgedEnvelopes)
        envelopes.push_back(envelope);
    // The cases vary what the chat could wrongly rely on: a complete edit, one without envelopes,
    // one without a sender, and the same for deletions. The last one targets Bob's own message,
    // because even its author may not use the SELF scope to remove it from Ada's device.
    const Case cases[] = {
        {"edit of my message by the partner",
         {{"type", "EDIT"},
          {"id", mineId.toStdString()},
          {"sender_id", bobId},
          {"recipient_id", adaId},
          {"edited_at", "2030-01-01T00:00:00.000Z"},
          {"sender_device_id", bob->deviceId().toStdString()},
          {"envelopes", envelopes}}},
        {"edit of my message by the partner, without a copy for this device",
         {{"type", "EDIT"},
          {"id", mineId.toStdString()},
          {"sender_id", bobId},
          {"recipient_id", adaId},
          {"edited_at", "2030-01-01T00:00:00.000Z"},
          {"sender_device_id", bob->deviceId().toStdString()}}},
        {"edit without its author",
         {{"type", "EDIT"},
          {"id", mineId.toStdString()},
          {"sender_device_id", bob->deviceId().toStdString()},
          {"envelopes", envelopes}}},
        {"deletion of my message for everyone by the partner",
         {{"type", "DELETE"}, {"message_id", mineId.toStdString()}, {"scope", "ALL"}, {"sender_id", bobId}}},
        {"deletion for everyone without its author",
         {{"type", "DELETE"}, {"message_id", mineId.toStdString()}, {"scope", "ALL"}}},
        {"removal from this device by the partner",
         {{"type", "DELETE"}, {"message_id", bobsId.toStdString()}, {"scope", "SELF"}, {"sender_id", bobId}}},
    };
    // Numbers the marker texts. With one fixed text, exchange() would find the marker of the
    // previous round and return before the frame under test was processed.
    int marker = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The frame goes straight to Ada's queue instead of through Bob's controller, so it is
        // Ada's chat that has to turn it down.
        pushToUser(*ada, kMessages, c.frame);
        // A real message of Bob's after it: its decryption waits behind any
        // decryption the forged frame started, so both are done once it shows.
        exchange(*b, *a, QStringLiteral("marker %1").arg(++marker));
        // Looked up again in each round, since the marker has just changed the list.
        const ChatMessage *message = a->messageById(mineId);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->content, "my words");
        EXPECT_FALSE(message->editedAt.has_value());
        EXPECT_FALSE(message->deletedForAll);
        EXPECT_NE(a->messageById(bobsId), nullptr);
    }
}

// A message from the phone has the same sender as a send pending on the laptop. The laptop must
// not take it for the echo of its own send, or the pending text would vanish under the phone's id.
TEST_F(PrivateChatE2e, MessageFromMyOtherDeviceIsAddedAndNeverTakesAPendingSendsPlace) {
    ChatInstallation &phone = addDevice(*ada, QStringLiteral("ada-phone"));
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    // The server's copy of the phone's message, as it reaches the laptop.
    QList<Json> toLaptop;
    // A second subscription beside the chat's own records the raw frames, so that the genuine copy
    // of the phone's message can be replayed later at a chosen moment.
    auto unsubscribe = ada->live->subscribe(kMessages, [&toLaptop](const StompFrame &frame) {
        if (!frame.body.isEmpty()) toLaptop << parseJson(frame.body);
    });
    auto p = open(phone, bobForAda);
    exchange(*p, *b, QStringLiteral("from the phone"));
    ASSERT_TRUE(waitFor([&] { return withContent(*a, "from the phone"); }));
    unsubscribe();
    ASSERT_FALSE(toLaptop.isEmpty());
    // The last recorded frame is taken as the phone's copy; it was the only message sent while the
    // recording ran.
    const Json phoneCopy = toLaptop.last();
    // Emptying the list makes the replayed frame count as new, and the later wait for its text
    // cannot be met by the copy that came in the first time.
    a->setMessages({});

    // The laptop is offline with a send pending when the phone's copy arrives.
    ada->disconnectLive();
    const SendResult pending = finish(a->sendMessage(QStringLiteral("from the laptop")));
    ASSERT_TRUE(pending.handed());
    // Handed to the controller directly because the laptop's connection is down at this point.
    a->receiveMessagesFrame(phoneCopy);
    ASSERT_TRUE(waitFor([&] { return withContent(*a, "from the phone"); }));
    const ChatMessage *laptop = withContent(*a, "from the laptop");
    ASSERT_NE(laptop, nullptr) << "the pending message is still there";
    // The id from the send's result is still in place, which shows that the phone's copy did not
    // replace it.
    EXPECT_EQ(laptop->id, pending.messageId);
    EXPECT_EQ(laptop->sendStatus, SendStatus::sending);
    EXPECT_EQ(withContent(*a, "from the phone")->id, QString::fromStdString(phoneCopy["id"].get<std::string>()));

    // Back online, the queued frame goes out and its own echo replaces it.
    ada->connectLive();
    // The message is looked up afresh on each poll, because the echo changes its entry and the id
    // with it.
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(*a, "from the laptop");
        return m && m->sendStatus == SendStatus::sent;
    }));
    EXPECT_FALSE(withContent(*a, "from the laptop")->isTemporary());
    EXPECT_TRUE(waitFor([&] { return withContent(*b, "from the laptop"); }));
    // One message from the phone and one from the laptop. A third would mean that the echo was
    // added beside the pending entry instead of replacing it.
    EXPECT_EQ(a->messages().size(), 2);
}

// Follows one message from sending to failed, then through a retry to sent, and checks that it
// stays a single entry throughout.
TEST_F(PrivateChatE2e, SendDroppedWithTheConnectionFailsIsStoredAndRetryDelivers) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    // This interruption keeps the queued frame waiting, unlike the disconnect() on the service
    // further down, which gives it up.
    ada->disconnectLive();
    const SendResult queued = finish(a->sendMessage(QStringLiteral("lost in the queue")));
    ASSERT_TRUE(queued.handed()) << "waits in the connection's queue";
    EXPECT_EQ(a->messageById(queued.messageId)->sendStatus, SendStatus::sending) << "sent only when echoed";

    // The application ends the session: the queued frame is given up.
    ada->live->disconnect();
    ASSERT_TRUE(waitFor([&] { return ada->live->pendingSendCount() == 0; }));
    // A send that was given up must not go on waiting for an echo, or it could claim the one of a
    // later message.
    EXPECT_TRUE(a->pendingEchoes().empty());
    ASSERT_TRUE(waitFor([&] {
        for (const ChatMessage &m : stored(*ada, bob->identityId()))
            if (m.id == queued.messageId) return m.sendStatus == SendStatus::failed;
        return false;
    })) << "the failed state is stored";

    ada->connectLive();
    // The retry waits for the subscription, since an echo sent before it exists would not reach
    // this chat and the message would stay in sending.
    ASSERT_TRUE(waitSubscribed(*ada, kMessages));
    const SendResult retried = finish(a->retrySend(queued.messageId));
    ASSERT_TRUE(retried.handed());
    ASSERT_TRUE(waitFor([&] { return withContent(*b, "lost in the queue"); }));
    ASSERT_TRUE(waitFor([&] { return withContent(*a, "lost in the queue")->sendStatus == SendStatus::sent; }));
    // The retry reuses the failed entry. Two messages here would mean that it had added a new one.
    EXPECT_EQ(a->messages().size(), 1);
}

// Three sends wait at once, so taking whichever echo comes first for whichever send is pending is
// not enough: each echo must find its own message.
TEST_F(PrivateChatE2e, SeveralPendingSendsEachTakeTheirOwnEcho) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    ada->disconnectLive();
    const QStringList texts = {"one", "two", "three"};
    QStringList temporary;
    for (const QString &text : texts) {
        // Moves the clock so that the three messages get different timestamps, which the
        // comparison below relies on to notice a mix-up.
        clock->advance(1000);
        const SendResult sent = finish(a->sendMessage(text));
        ASSERT_TRUE(sent.handed());
        temporary << sent.messageId;
    }
    ada->connectLive();
    for (const QString &text : texts)
        ASSERT_TRUE(waitFor([&] { return withContent(*b, text); })) << text.toStdString();
    // No echo is outstanding any more, so the ids compared next are final.
    ASSERT_TRUE(waitFor([&] { return a->pendingEchoes().empty(); }));
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const ChatMessage *mine = withContent(*a, text);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->sendStatus, SendStatus::sent);
        // Bob's copy is the reference for each text. If the echoes were swapped, Ada's "one" would
        // carry the id that Bob has for "two".
        EXPECT_EQ(mine->id, withContent(*b, text)->id) << "the id of this message's own server copy";
        EXPECT_EQ(mine->timestamp, withContent(*b, text)->timestamp);
    }
    EXPECT_EQ(a->messages().size(), texts.size());
}

// Removing a message on this device does not recall its queued frame. It still reaches Bob and its
// echo still comes back, which must neither restore the message nor be taken for the next one's.
TEST_F(PrivateChatE2e, APendingSendRemovedFromThisDeviceNeitherReturnsNorTakesTheNextOnesEcho) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    ada->disconnectLive();
    clock->advance(1000);
    const SendResult removed = finish(a->sendMessage(QStringLiteral("never mind")));
    clock->advance(1000);
    const SendResult kept = finish(a->sendMessage(QStringLiteral("this one")));
    ASSERT_TRUE(removed.handed());
    ASSERT_TRUE(kept.handed());
    // The message is removed under the temporary id, because it has no server id before its echo.
    a->deleteMessageLocally(removed.messageId);

    ada->connectLive();
    // Bob receiving both texts confirms that the removal was local to Ada's device.
    ASSERT_TRUE(waitFor([&] { return withContent(*b, "never mind") && withContent(*b, "this one"); }));
    // Empty only when the removed send's echo has been dealt with too, so its absence from the
    // list is not just a matter of timing.
    ASSERT_TRUE(waitFor([&] { return a->pendingEchoes().empty(); }));
    ASSERT_TRUE(waitFor([&] {
        const ChatMessage *m = withContent(*a, "this one");
        return m && m->sendStatus == SendStatus::sent;
    }));
    EXPECT_EQ(withContent(*a, "this one")->id, withContent(*b, "this one")->id)
        << "the id of this message's own server copy";
    EXPECT_EQ(contents(*a), QStringList{"this one"}) << "the removed send's copy stays away";

    // Removed on this device for good: a reload does not bring it back.
    const QString removedServerId = withContent(*b, "never mind")->id;
    // The removal was made under the temporary id, but the history knows the message by its server
    // id. That id has to be recorded as deleted as well, or the reload below would bring the
    // message back.
    ASSERT_TRUE(waitFor([&] {
        const QSet<QString> deleted = finish(ada->chats->fetchDeletedMessageIds(bob->identityId()));
        return deleted.contains(removedServerId);
    }));
    a->dispose();
    auto reopened = PrivateChatController::create(ada->privateChatServices(), bobForAda);
    chats.push_back(reopened);
    ASSERT_TRUE(waitFor([&] { return reopened->initialized(); }));
    EXPECT_EQ(contents(*reopened), QStringList{"this one"});
}

// The same rule as for a queued send, but the removal comes earlier, while the message is still
// being encrypted and nothing has been handed to the connection.
TEST_F(PrivateChatE2e, ASendRemovedWhileItIsEncryptedDoesNotTakeTheNextOnesEcho) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    ada->disconnectLive();
    clock->advance(1000);
    ada->secureStorage().hold(); // the encryption waits on the key store
    // The coroutine runs up to its first suspension when called, so the optimistic message is in
    // the list before the key store answers.
    QCoro::Task<SendResult> encrypting = a->sendMessage(QStringLiteral("never mind"));
    ASSERT_NE(withContent(*a, "never mind"), nullptr);
    a->deleteMessageLocally(withContent(*a, "never mind")->id);
    ada->secureStorage().release();
    // The removal does not cancel the send: once the key store answers, the frame is handed over
    // all the same.
    ASSERT_TRUE(finish(std::move(encrypting)).handed());
    clock->advance(1000);
    ASSERT_TRUE(finish(a->sendMessage(QStringLiteral("this one"))).handed());

    ada->connectLive();
    ASSERT_TRUE(waitFor([&] { return withContent(*b, "never mind") && withContent(*b, "this one"); }));
    ASSERT_TRUE(waitFor([&] { return a->pendingEchoes().empty(); }));
    const ChatMessage *mine = withContent(*a, "this one");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->sendStatus, SendStatus::sent);
    EXPECT_EQ(mine->id, withContent(*b, "this one")->id);
    EXPECT_EQ(contents(*a), QStringList{"this one"});
}

// A chat whose partner changes while it runs, as the roulette's does.
class SwitchingChat final : public BaseChatController {
public:
    // The constructor is private, so the factory needs this friendship to create the controller.
    template <typename T, typename... Args> friend std::shared_ptr<T> cv::chat::makeController(Args &&...args);
    QString myId() const override { return _me; }
    // Both getters read the field on each call, so assigning partner takes effect at once, also
    // for a send that is still running.
    std::optional<QString> partnerIdentityId() const override { return partner.id; }
    std::optional<QString> partnerUserUuid() const override { return partner.userUuid; }
    Identity partner;

private:
    SwitchingChat(ChatServices services, QString me, Identity first)
        : BaseChatController(std::move(services)), partner(std::move(first)), _me(std::move(me)) {}
    void subscribeToChannels() override { subscribeStandardChannels(); }
    QString _me;
};

// The recipient has to be fixed when the message is written. A send that asked for the partner
// again after the encryption would address the next one.
TEST_F(PrivateChatE2e, ASendOutlivingAPartnerChangeStillGoesToThePartnerItWasWrittenTo) {
    auto b = open(*bob, adaForBob);
    auto a = makeController<SwitchingChat>(ada->services(), ada->identityId(), bobForAda);
    ada->secureStorage().hold(); // the encryption waits on the key store
    // Stops at the held key store, with Bob still the partner at the time of the call.
    QCoro::Task<SendResult> encrypting = a->sendMessage(QStringLiteral("meant for bob"));
    Identity next;
    next.id = QStringLiteral("the-next-partner");
    next.userUuid = QStringLiteral("the-next-account");
    // Switched while the send is suspended, so a partner read after the release would be the new
    // one, and the message would not reach Bob.
    a->partner = next;
    // The optimistic entry goes as well, so the send cannot depend on still finding its message in
    // the list.
    a->setMessages({});
    ada->secureStorage().release();
    EXPECT_TRUE(finish(std::move(encrypting)).handed());
    EXPECT_TRUE(waitFor([&] { return withContent(*b, "meant for bob"); }));
    // This controller was not made through open() and is not in chats, so TearDown would not
    // dispose it.
    a->dispose();
}

// The closed controller still holds its old list, with "first" in it. Saving that list would undo
// a removal made in the store since then.
TEST_F(PrivateChatE2e, AClosedChatNeverOverwritesWhatWasStoredAfterIt) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const QString first = exchange(*a, *b, QStringLiteral("first"));
    ada->disconnectLive();
    const SendResult queued = finish(a->sendMessage(QStringLiteral("queued")));
    ASSERT_TRUE(queued.handed());
    a->dispose(); // the screen closed; something still holds the controller

    // The conversation changes after the chat closed (a newer chat removed a message).
    finish(ada->chats->removeMessageLocally(bob->identityId(), first));
    // Asks the store and not the controller, whose list is expected to be out of date.
    const auto holdsFirst = [&] {
        for (const ChatMessage &m : stored(*ada, bob->identityId()))
            if (m.id == first) return true;
        return false;
    };
    // Makes sure the removal has reached the store; without this, the final check could not tell a
    // restored message from one never removed.
    ASSERT_FALSE(holdsFirst());

    // The closed chat's queued frame is given up late.
    ada->live->disconnect();
    ASSERT_TRUE(waitFor([&] { return ada->live->pendingSendCount() == 0; }));
    (void)waitFor([] { return false; }, 300); // any late save would run meanwhile
    EXPECT_FALSE(holdsFirst()) << "the closed chat wrote its old list back";
}

TEST_F(PrivateChatE2e, DeletionForEveryoneArrivingWhileAnEditDecryptsStays) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const QString his = exchange(*b, *a, QStringLiteral("his words"));
    Json envelopes = Json::array();
    for (const Json &envelope :
         finish(bob->encryption->envelopes().encryptEnvelopesJson(QStringLiteral("edited words"), ada->uuid)))
        envelopes.push_back(envelope);
    const std::string bobId = bob->identityId().toStdString();
    // Fixes the order: the edit arrives first but stalls in its decryption, the deletion needs
    // none and can be applied, and the edit's text becomes available last.
    ada->secureStorage().hold(); // the edit's decryption waits on the key store
    // Both frames are passed to the controller directly, one after the other, so nothing can come
    // between them.
    a->receiveMessagesFrame({{"type", "EDIT"},
                             {"id", his.toStdString()},
                             {"sender_id", bobId},
                             {"recipient_id", ada->identityId().toStdString()},
                             {"edited_at", "2030-01-01T00:00:00.000Z"},
                             {"sender_device_id", bob->deviceId().toStdString()},
                             {"envelopes", envelopes}});
    a->receiveMessagesFrame(
        {{"type", "DELETE"}, {"message_id", his.toStdString()}, {"scope", "ALL"}, {"sender_id", bobId}});
    ada->secureStorage().release();
    exchange(*b, *a, QStringLiteral("marker")); // decrypted after the edit, so the edit is done
    const ChatMessage *message = a->messageById(his);
    // The tombstone must still be found under its id; only its content is gone.
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->deletedForAll);
    EXPECT_TRUE(message->content.isEmpty()) << "the deleted text came back";
}

// Prepares a conversation with an edit, a reaction and a send that never got its echo, then
// compares each reloaded message with its state before the restart.
TEST_F(PrivateChatE2e, AfterARestartTheConversationReloadsWithInterruptedSendsFailed) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const QString mine = exchange(*a, *b, QStringLiteral("first"));
    const QString his = exchange(*b, *a, QStringLiteral("second"));
    EXPECT_TRUE(finish(b->editMessage(his, QStringLiteral("second, edited"))));
    ASSERT_TRUE(waitFor([&] { return a->messageById(his)->content == "second, edited"; }));
    a->sendReaction(his, QStringLiteral("❤"));
    ASSERT_TRUE(waitFor([&] { return a->messageById(his)->reactions.size() == 1; }));
    ada->disconnectLive();
    clock->advance(1000);
    const SendResult interrupted = finish(a->sendMessage(QStringLiteral("interrupted")));
    // The restarted services read the conversation from the store, so its three messages, "first",
    // "second, edited" and "interrupted", must be saved before the chat is closed.
    ASSERT_TRUE(waitFor([&] { return stored(*ada, bob->identityId()).size() == 3; }));
    // Copied by value, since the controller is released before the comparison.
    const QList<ChatMessage> before = a->messages();
    a->dispose();
    // Drops the fixture's reference as well as the local one, so the test does not keep the old
    // controller across the restart.
    chats.erase(std::find(chats.begin(), chats.end(), a));
    a.reset();

    ada->restart();
    ada->connectLive();
    auto reopened = open(*ada, bobForAda);
    ASSERT_EQ(reopened->messages().size(), before.size());
    // Comparing position by position checks the order as well as the messages.
    for (int i = 0; i < before.size(); ++i) {
        const ChatMessage &was = before[i];
        const ChatMessage &now = reopened->messages()[i];
        SCOPED_TRACE(was.content.toStdString());
        EXPECT_EQ(now.id, was.id);
        EXPECT_EQ(now.content, was.content);
        EXPECT_EQ(now.editedAt.has_value(), was.editedAt.has_value());
        EXPECT_EQ(now.reactions.size(), was.reactions.size());
        // For Ada's own messages isRead records Bob's receipt and has to survive. For Bob's
        // messages it is left out, because opening the chat is itself what reads them.
        if (was.senderId == ada->identityId()) EXPECT_EQ(now.isRead, was.isRead);
        // The one message that may change its status is the interrupted send: it was sending
        // before, and its queued frame did not outlive the restart.
        EXPECT_EQ(now.sendStatus, was.id == interrupted.messageId ? SendStatus::failed : was.sendStatus);
    }
    EXPECT_EQ(reopened->messageById(mine)->content, "first") << "the local text beats the server's lock glyph";
    // The retry works with the id given before the restart, so the temporary id has to be stored
    // along with the message.
    const SendResult retried = finish(reopened->retrySend(interrupted.messageId));
    ASSERT_TRUE(retried.handed());
    EXPECT_TRUE(waitFor([&] { return withContent(*b, "interrupted"); }));
}

// A stored conversation out of time order, holding an id twice and messages
// the server also returns, opens newest first with each message once.
TEST_F(PrivateChatE2e, AStoredConversationOutOfOrderOpensInOrderWithEachMessageOnce) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const QString mine = exchange(*a, *b, QStringLiteral("first"));
    const QString his = exchange(*b, *a, QStringLiteral("second"));
    // Both messages must be saved before the chat closes, so that a pending save does not
    // interfere with the conversation written below.
    ASSERT_TRUE(waitFor([&] { return stored(*ada, bob->identityId()).size() == 2; }));
    const ChatMessage first = *a->messageById(mine);
    const ChatMessage second = *a->messageById(his);
    a->dispose();
    chats.erase(std::find(chats.begin(), chats.end(), a));
    a.reset();

    ada->restart();
    ChatMessage older = first.copyWith({.content = QStringLiteral("older, first copy")});
    older.id = QStringLiteral("local-older");
    // One minute before "first", which makes it the oldest of the three, although it is saved in
    // second place.
    older.timestamp = first.timestamp.addMs(-60'000);
    // Has the same id and timestamp as the other copy and differs in its text alone, so the text
    // shows which of the two was kept.
    const ChatMessage olderAgain = older.copyWith({.content = QStringLiteral("older, last copy")});
    // Written while no chat of Ada's is open, so no controller replaces it with its own list.
    finish(ada->store->save(ChatListService::conversationKey(bob->identityId()),
                            {first.toJson(), older.toJson(), second.toJson(), olderAgain.toJson()}));
    ada->connectLive();
    auto reopened = open(*ada, bobForAda);
    // Four stored entries become three: they are sorted newest first, and of the two sharing an id
    // the last stored copy wins.
    EXPECT_EQ(contents(*reopened), QStringList({"second", "first", "older, last copy"}));
    EXPECT_EQ(reopened->messageById(mine)->id, mine);
    EXPECT_EQ(reopened->messageById(his)->id, his);
}

// A message sent during the load may come with the history, through the queue, or both ways. It
// must be neither lost when the history is applied nor shown twice.
TEST_F(PrivateChatE2e, MessagesArrivingWhileTheHistoryLoadsStay) {
    auto b = open(*bob, adaForBob);
    exchange(*b, *b, QStringLiteral("before")); // Bob's own copy is enough to wait on
    // Does not use open(), which would wait for the load to finish, whereas here the sends have to
    // overlap with it.
    auto a = PrivateChatController::create(ada->privateChatServices(), bobForAda);
    chats.push_back(a);
    // Bob keeps writing while Ada's chat loads its history.
    QStringList sent;
    for (int i = 0; i < 5; ++i) {
        sent << QStringLiteral("during %1").arg(i);
        // Waits for the handover only, not for delivery, so the five sends follow each other
        // quickly while the history loads.
        EXPECT_TRUE(finish(b->sendMessage(sent.last())).handed());
    }
    ASSERT_TRUE(waitFor([&] { return a->initialized(); }));
    ASSERT_TRUE(waitSubscribed(*ada, kMessages));
    for (const QString &text : sent)
        EXPECT_TRUE(waitFor([&] { return withContent(*a, text); })) << text.toStdString();
    EXPECT_NE(withContent(*a, "before"), nullptr);
    // Nothing doubled, whichever way each message came in.
    QSet<QString> ids;
    // A set keeps an id once: a message listed twice would make the set smaller than the list.
    for (const ChatMessage &message : a->messages())
        ids.insert(message.id);
    EXPECT_EQ(ids.size(), a->messages().size());
}

// The merge of a long history runs on a worker. A chat closed meanwhile (the
// screen went away, the object lives on or is gone) applies nothing and
// saves nothing; the store keeps the conversation as it was.
TEST_F(PrivateChatE2e, AChatClosedWhileItsLongHistoryMergesAppliesAndSavesNothing) {
    constexpr int kCount = 3000;
    std::vector<Json> objects;
    // Counts down so that the conversation is stored newest first, beginning with "stored 2999".
    for (int i = kCount - 1; i >= 0; --i) {
        ChatMessage m;
        // The index is padded to twelve decimal digits, so 7 gives an id ending in 000000000007.
        // This keeps the ids unique and in the shape of a UUID.
        m.id = QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
        m.senderId = i % 2 ? bob->identityId() : ada->identityId();
        m.recipientId = i % 2 ? ada->identityId() : bob->identityId();
        m.content = QStringLiteral("stored %1").arg(i);
        // One second between neighbours, so the order is unambiguous: message 2999 is 2,999,000 ms
        // later than message 0.
        m.timestamp = DateTime::fromMs(1'780'000'000'000 + i * 1000LL, true);
        objects.push_back(m.toJson());
    }
    finish(ada->store->save(ChatListService::conversationKey(bob->identityId()), objects));
    // A merge that ends late meets either a controller that is closed but still held, or one whose
    // last reference held here is gone.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "disposed");
        ada->restart();
        auto chat = PrivateChatController::create(ada->privateChatServices(), bobForAda);
        ASSERT_TRUE(waitFor([&] { return chat->messages().size() == kCount; })); // shown from the store
        // The copy shares its data with the controller's list until one of them changes, which the
        // pointer comparison below makes use of.
        const QList<ChatMessage> shown = chat->messages();
        chat->dispose();
        if (destroyed) chat.reset();
        (void)waitFor([] { return false; }, 300); // the load and its merge end meanwhile
        // Compares the addresses of the data, not the messages. A merged list would have storage
        // of its own, so it is noticed even if its content is equal.
        if (!destroyed) EXPECT_EQ(chat->messages().constData(), shown.constData()) << "a merged list was applied";
        EXPECT_EQ(stored(*ada, bob->identityId()).size(), kCount);
    }
}

TEST_F(PrivateChatE2e, FramesOfUnknownTypesAreIgnored) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    const std::string bobId = bob->identityId().toStdString();
    const std::string adaId = ada->identityId().toStdString();
    // Has the fields of an ordinary message, so only the added type tells the chat not to treat it
    // as one.
    const Json looksLikeAMessage = {
        {"id", "11111111-2222-3333-4444-555555555555"}, {"sender_id", bobId},     {"recipient_id", adaId},
        {"timestamp", "2030-01-01T00:00:00.000Z"},      {"message_type", "TEXT"}, {"envelopes", Json::array()}};
    for (const char *type : {"SOMETHING_NEW", "LIKE_RECEIVED", "TYPING", "READ", "MATCH_CREATED"}) {
        Json frame = looksLikeAMessage;
        frame["type"] = type;
        pushToUser(*ada, kMessages, frame);
    }
    // Not even an object, so looking up a type or an id in it has to be avoided rather than just
    // giving no match.
    pushToUser(*ada, kMessages, Json::array({1, 2, 3}));
    // Sent after the pushed frames, so once it shows, the frames before it have had their turn.
    // The exact comparison then proves that none of them left an entry.
    exchange(*b, *a, QStringLiteral("the real one"));
    EXPECT_EQ(contents(*a), QStringList{"the real one"});
}

// Counts event-loop turns, so a test can see what happened within one.
class TurnCounter {
public:
    TurnCounter() {
        // The dispatcher signals awake when it returns from waiting, and that is what counts as a
        // new turn. The instance exists only on a thread with an event dispatcher, so create the
        // counter there.
        _connection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                       [this] { ++turn; });
    }
    // The lambda uses this object, and the connection has no context object that would end it, so
    // it must be cut here.
    ~TurnCounter() { QObject::disconnect(_connection); }
    quint64 turn = 0;

private:
    QMetaObject::Connection _connection;
};

TEST_F(PrivateChatE2e, ABurstOfMessagesNotifiesAtMostOncePerEventLoopTurn) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    TurnCounter turns;
    QList<quint64> notifiedIn;
    // Records the turn in which each notification came. Two in turn 5 would be stored as 5, 5.
    a->addListener([&] { notifiedIn << turns.turn; });
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(finish(b->sendMessage(QStringLiteral("burst %1").arg(i))).handed());
    ASSERT_TRUE(waitFor([&] { return a->messages().size() == 40; }));
    ASSERT_FALSE(notifiedIn.isEmpty());
    // The set merges equal turn numbers: 5, 5, 6 gives two distinct values for three
    // notifications, and the comparison fails.
    const QSet<quint64> distinct(notifiedIn.begin(), notifiedIn.end());
    EXPECT_EQ(distinct.size(), notifiedIn.size()) << "two notifications in one turn";
}

TEST_F(PrivateChatE2e, WhileTheChatIsOpenItsChatListEntryOnThisDeviceIsRead) {
    // The server tells only the account's other sessions that it read the conversation.
    auto list = std::make_shared<ChatListController>(ChatListServices{.chats = bob->chats,
                                                                      .live = bob->live,
                                                                      .encryption = bob->encryption,
                                                                      .archive = bob->archive,
                                                                      .notifications = nullptr});
    // The list has to be bound and subscribed before Ada writes, so that her messages reach it
    // while no chat is open.
    finish(list->bind(bob->identity()));
    bob->awaitSubscriptions();
    // Gives an empty message while the list has no entry for Ada, so an empty id means that
    // nothing has arrived yet.
    const auto last = [&]() -> ChatMessage {
        for (const ChatPartner &entry : list->chats())
            if (entry.partner.id == ada->identityId()) return entry.lastMessage;
        return {};
    };
    // A message counts as unread only if it is addressed to Bob; one he sent himself does not,
    // whatever its isRead says.
    const auto unread = [&] { return !last().isRead && last().recipientId == bob->identityId(); };
    const auto listHolds = [&](const QString &id) { return waitFor([&] { return last().id == id; }); };
    const auto sendFromAda = [&](const QString &text) {
        clock->advance(1000);
        // Sent through the installation without a chat controller on Ada's side, so only Bob's
        // chat and list are involved.
        ada->sendText(bobForAda, text);
    };

    sendFromAda(QStringLiteral("while closed"));
    ASSERT_TRUE(waitFor([&] { return !last().id.isEmpty(); }));
    EXPECT_TRUE(unread());

    // The chat gets the same list that the test watches; this is how it can mark the entry read on
    // this device.
    auto b = open(*bob, adaForBob, list);
    EXPECT_FALSE(unread()) << "opening the chat reads it";

    sendFromAda(QStringLiteral("while open"));
    ASSERT_TRUE(waitFor([&] { return withContent(*b, "while open"); }));
    // The chat and the list take in the message separately. Without waiting for the list too, the
    // next check could look at the previous entry, which is read already.
    ASSERT_TRUE(listHolds(withContent(*b, "while open")->id));
    EXPECT_FALSE(unread()) << "the open chat reads what arrives";

    b->dispose();
    // With the chat closed there is no message to take the new id from, so the arrival is
    // recognised by the id changing.
    const QString before = last().id;
    sendFromAda(QStringLiteral("closed again"));
    ASSERT_TRUE(waitFor([&] { return last().id != before; }));
    EXPECT_TRUE(unread()) << "a closed chat reads nothing";
}

// A send belongs to the account's services and not to the controller that started it: a new chat
// must take it over while it is in flight, or find it already sent.
TEST_F(PrivateChatE2e, AChatReopenedWhileItsMessageIsInFlightShowsItSendingThenSentOnce) {
    struct Case {
        const char *name;
        std::function<void()> hold; // keeps the send in flight
        std::function<void()> release;
        // Decides whether the send is released before the chat is reopened, so that the echo
        // arrives with no chat to receive it, or only afterwards.
        bool echoedWhileClosed;
    };
    const Case cases[] = {
        {"handed to the connection while offline", [&] { ada->disconnectLive(); }, [&] { ada->connectLive(); }, false},
        {"still being encrypted", [&] { ada->secureStorage().hold(); }, [&] { ada->secureStorage().release(); }, false},
        {"echoed while the chat is closed", [&] { ada->disconnectLive(); }, [&] { ada->connectLive(); }, true},
    };
    auto b = open(*bob, adaForBob);
    // Counts the matches, because withContent() stops at the first one and would hide a duplicate.
    const auto count = [](const PrivateChatController &chat, const QString &text) {
        return std::count_if(chat.messages().cbegin(), chat.messages().cend(),
                             [&text](const ChatMessage &m) { return m.content == text; });
    };
    int round = 0;
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        // A new text in each round, since Bob's chat stays open and the stored conversation still
        // holds the earlier ones.
        const QString text = QStringLiteral("in flight %1").arg(++round);
        auto a = open(*ada, bobForAda);
        clock->advance(1000);
        tc.hold();
        // Not awaited: with the key store held, the send cannot finish until release() is called
        // further down.
        startDetached(a->sendMessage(text), QStringLiteral("send"));
        ASSERT_NE(withContent(*a, text), nullptr);
        a->dispose();
        if (tc.echoedWhileClosed) {
            tc.release();
            // Polls the store, as the closed controller no longer takes part; the sent state has
            // to be written without it.
            ASSERT_TRUE(waitFor([&] {
                for (const ChatMessage &m : stored(*ada, bob->identityId()))
                    if (m.content == text) return m.sendStatus == SendStatus::sent;
                return false;
            })) << "the echo reaches the stored conversation";
        }

        // Created directly, with the list checked before any wait, so the message in flight must
        // be there at once and not only after the history has loaded.
        auto again = PrivateChatController::create(ada->privateChatServices(), bobForAda);
        chats.push_back(again);
        const ChatMessage *shown = withContent(*again, text);
        ASSERT_NE(shown, nullptr);
        if (!tc.echoedWhileClosed) {
            EXPECT_EQ(shown->sendStatus, SendStatus::sending) << "still in flight, not failed";
            // Offering a retry now would send the text a second time while the first frame is
            // still on its way.
            EXPECT_FALSE(again->canRetry(*shown));
            tc.release();
        }
        ASSERT_TRUE(waitFor([&] {
            const ChatMessage *m = withContent(*again, text);
            return m && m->sendStatus == SendStatus::sent && withContent(*b, text);
        }));
        EXPECT_EQ(count(*again, text), 1);
        EXPECT_EQ(count(*b, text), 1);
        // Closes the chat so that the next round begins without an open chat of Ada's.
        again->dispose();
    }
}

} // namespace
} // namespace cv::chat
