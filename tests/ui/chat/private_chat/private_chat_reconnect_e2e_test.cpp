// The private chat across a lost connection and a lost save, end to end: an
// open chat catches up on what was sent while its connection was down, in
// order, each message once; and a message read once stays readable when it
// comes again from the server's history after a restart.

#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/web_socket_service.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/private_chat_controller.h"

namespace cv::chat {
namespace {

using e2e::ChatInstallation;
using e2e::finish;
using e2e::waitFor;

const QString kMessages = QStringLiteral("/user/queue/messages");

class PrivateChatReconnectE2e : public e2e::ChatE2eTest {
protected:
    void SetUp() override {
        ChatE2eTest::SetUp();
        ada = &addClient(QStringLiteral("ada"));
        bob = &addClient(QStringLiteral("bob"));
        std::tie(bobForAda, adaForBob) = pair(*ada, *bob);
    }
    void TearDown() override {
        for (auto &chat : chats)
            chat->dispose();
        chats.clear();
        ChatE2eTest::TearDown();
    }

    std::shared_ptr<PrivateChatController> open(ChatInstallation &at, const Identity &partner) {
        const int subscribed = server->broker().subscriberCount(at.uuid, kMessages);
        auto chat = PrivateChatController::create(at.privateChatServices(), partner);
        chats.push_back(chat);
        EXPECT_TRUE(waitFor([&] { return chat->initialized(); }));
        // With sends still in flight the queue stays subscribed.
        if (subscribed > 0)
            at.awaitSubscriptions();
        else
            EXPECT_TRUE(waitSubscribed(at, kMessages, 1));
        return chat;
    }
    static QStringList contents(const PrivateChatController &chat) {
        QStringList out;
        for (const ChatMessage &message : chat.messages())
            out << message.content;
        return out;
    }
    static bool allSent(const PrivateChatController &chat) {
        for (const ChatMessage &message : chat.messages())
            if (message.sendStatus != SendStatus::sent || message.isTemporary()) return false;
        return true;
    }
    void send(PrivateChatController &from, const QString &text) {
        clock->advance(1000); // one timestamp per message
        ASSERT_TRUE(finish(from.sendMessage(text)).handed());
    }
    // The broker drops the installation's session, as a lost network would.
    void dropConnection(ChatInstallation &at) {
        ASSERT_GT(server->broker().dropSessions(at.uuid, at.deviceId()), 0);
        ASSERT_TRUE(waitFor([&] { return server->broker().subscriberCount(at.uuid, kMessages) == 0; }));
    }
    // It reconnects by itself after its delay on the clock.
    void awaitReconnect(ChatInstallation &at) {
        ASSERT_TRUE(waitFor([&] {
            clock->advance(250);
            return server->broker().subscriberCount(at.uuid, kMessages) >= 1;
        }));
    }
    static QList<ChatMessage> stored(ChatInstallation &at, const QString &partnerId) {
        const auto objects = finish(at.store->load(ChatListService::conversationKey(partnerId)));
        QList<ChatMessage> out;
        if (objects)
            for (const Json &object : *objects)
                out << ChatMessage::fromStoreJson(object);
        return out;
    }

    // The entries the server archive holds of one of the installation's conversations.
    std::size_t archived(const ChatInstallation &at, const QString &conversationKey) const {
        const Json &archive = server->state().archive;
        const std::string account = at.uuid.toStdString(), key = conversationKey.toStdString();
        if (!archive.contains(account) || !archive[account].contains(key)) return 0;
        return archive[account][key].value("entries", Json::array()).size();
    }

    ChatInstallation *ada = nullptr;
    ChatInstallation *bob = nullptr;
    Identity bobForAda;
    Identity adaForBob;
    std::vector<std::shared_ptr<PrivateChatController>> chats;
};

// Bob's chat stays open while his connection is down, twice: Ada's messages
// of those times come after each reconnect, readable, once each, in their
// place by time around the message Bob wrote offline (sent, and echoed, only
// afterwards).
TEST_F(PrivateChatReconnectE2e, AnOpenChatCatchesUpOnWhatItMissedWhileOffline) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    send(*a, QStringLiteral("before"));
    ASSERT_TRUE(waitFor([&] { return contents(*b) == QStringList{"before"}; }));
    QStringList expected = {"before"};
    for (const QString &round : {QStringLiteral("first loss"), QStringLiteral("second loss")}) {
        SCOPED_TRACE(round.toStdString());
        dropConnection(*bob);
        send(*a, round + QStringLiteral(": missed one"));
        send(*a, round + QStringLiteral(": missed two"));
        ASSERT_TRUE(waitFor([&] { return allSent(*a) && a->messages().size() == expected.size() + 2; }));
        send(*b, round + QStringLiteral(": written offline"));
        awaitReconnect(*bob);
        expected = QStringList{round + ": written offline", round + ": missed two", round + ": missed one"} + expected;
        EXPECT_TRUE(waitFor([&] { return contents(*b) == expected && allSent(*b); }))
            << contents(*b).join(" | ").toStdString();
        EXPECT_TRUE(waitFor([&] { return contents(*a) == expected; })) << contents(*a).join(" | ").toStdString();
    }
    for (int i = 1; i < b->messages().size(); ++i)
        EXPECT_FALSE(b->messages()[i - 1].timestamp < b->messages()[i].timestamp) << "newest first at " << i;

    // What the chat caught up on is what it stores.
    const QString adaId = ada->identityId();
    EXPECT_TRUE(waitFor([&] {
        QStringList saved;
        for (const ChatMessage &message : stored(*bob, adaId))
            saved << message.content;
        return saved == expected;
    }));
}

// The message store and the archive lost the conversation (the program quit
// before their saves were written), while the session had already read Ada's
// messages: opened
// again, the chat reads them once more from the server's history. The
// session kept what it read, so they show their text, not a placeholder.
TEST_F(PrivateChatReconnectE2e, MessagesReadBeforeALostSaveStayReadableAfterARestart) {
    auto a = open(*ada, bobForAda);
    auto b = open(*bob, adaForBob);
    // One at a time: the first send waits for the session to be set up, and
    // two sends leaving together would carry one server time.
    send(*a, QStringLiteral("first"));
    ASSERT_TRUE(waitFor([&] { return contents(*b) == QStringList({"first"}); }));
    send(*a, QStringLiteral("second"));
    ASSERT_TRUE(waitFor([&] { return contents(*b) == QStringList({"second", "first"}); }));
    b->dispose();
    const QString key = ChatListService::conversationKey(ada->identityId());
    ASSERT_TRUE(waitFor([&] { return stored(*bob, ada->identityId()).size() == 2 && archived(*bob, key) == 2; }));
    // Neither the store's save nor the archive's upload was written.
    finish(bob->store->save(key, {}));
    server->state().archive.erase(bob->uuid.toStdString());

    bob->restart();
    bob->connectLive();
    auto again = open(*bob, adaForBob);
    EXPECT_TRUE(waitFor([&] {
        return contents(*again) == QStringList({"second", "first"});
    })) << contents(*again).join(" | ").toStdString();
    // And the session is still in step with Ada's.
    send(*a, QStringLiteral("third"));
    EXPECT_TRUE(waitFor([&] { return contents(*again).value(0) == QStringLiteral("third"); }));
}

} // namespace
} // namespace cv::chat
