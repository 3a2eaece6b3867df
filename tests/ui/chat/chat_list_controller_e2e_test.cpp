// The chat list of the client built by the application's own wiring, against
// the local backend, with roulette partners as further signed-in clients that
// send real encrypted messages (installations of tests/support/e2e).

#include <QObject>

#include "data/services/account/account_switch_service.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/notifications/nickname_cache.h"
#include "data/services/storage/preferences_store.h"
#include "support/e2e/app_instance.h"
#include "support/e2e/chat_e2e.h"
#include "ui/chat/chat_list_controller.h"

namespace cv::chat {
namespace {

using cv::e2e::finish;
using cv::e2e::waitFor;
using e2e::ChatInstallation;

class ChatListE2eTest : public cv::e2e::AppE2eTest {
protected:
    void SetUp() override {
        AppE2eTest::SetUp();
        adaAccount = app->addAccount(QStringLiteral("ada@example.test"));
        expectKeysSettled(adaAccount);
        ada = app->createIdentity(QStringLiteral("Ada"),
                                  cv::e2e::writePhoto(files(), QStringLiteral("ada.png"), Qt::red));
        list = app->get<ChatListController>();
        finish(list->bind(ada));
        listenerInPlace();
    }
    // The list's listener is in place at the broker (a frame sent before
    // would pass it by).
    void listenerInPlace() {
        ASSERT_EQ(cv::e2e::accountBehind(*server, *app->get<WebSocketService>(), {adaAccount}), adaAccount);
    }
    void TearDown() override {
        Logger::clearLogWindowHook();
        // Decrypted texts are stored and archived in the background; the work
        // must end before this client goes, or it would reach the next test's.
        std::string archive = server->state().archive.dump();
        while (waitFor([&] { return server->state().archive.dump() != archive; }, 500))
            archive = server->state().archive.dump();
        list.reset();
        AppE2eTest::TearDown();
    }

    std::unique_ptr<ChatInstallation> pairedPeer(const QString &name, const QString &nickname) {
        auto peer = std::make_unique<ChatInstallation>(*server, name, nickname);
        peer->connectLive();
        pairInRoulette(*app->get<IdentityService>(), *peer->identities);
        return peer;
    }
    QStringList order() const {
        QStringList ids;
        for (const ChatPartner &entry : list->chats())
            ids << entry.partner.id.value_or(QString());
        return ids;
    }
    QString preview(const ChatInstallation &peer) const { return list->previews().value(peer.identityId()); }
    // Sends a text and waits until the list shows it as the partner's preview.
    bool sendAndSee(ChatInstallation &peer, const QString &text) {
        // Distinct times, so the server orders the conversations.
        clock->advance(1000);
        peer.sendText(ada, text);
        return waitFor([&] { return preview(peer) == text; });
    }
    bool archived(const QString &partnerId) const {
        const std::string key = "roulette_" + partnerId.toStdString();
        return server->state().archive.dump().find(key) != std::string::npos;
    }
    QString lastMessageId() const { return list->chats().isEmpty() ? QString() : list->chats()[0].lastMessage.id; }

    QString adaAccount;
    Identity ada;
    QStringList logged;
    std::shared_ptr<ChatListController> list;
};

TEST_F(ChatListE2eTest, FollowsTheConversationsAndAnAccountSwitchResetsAndRebindsIt) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto cid = pairedPeer(QStringLiteral("cid"), QStringLiteral("Cid"));
    EXPECT_TRUE(list->isListening());
    EXPECT_FALSE(list->isLoading());
    EXPECT_TRUE(list->chats().isEmpty());

    // First messages of partners the list did not hold, then new traffic of a listed one.
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("hello ada")));
    ASSERT_TRUE(sendAndSee(*cid, QStringLiteral("hi from cid")));
    EXPECT_EQ(order(), (QStringList{cid->identityId(), bob->identityId()}));
    EXPECT_EQ(list->chats()[1].partner.nickname, QStringLiteral("Bob"));
    // The desktop notifications name new messages' senders from the list.
    const NicknameCache nicknames(app->get<PreferencesStore>(), app->get<AccountManager>());
    EXPECT_TRUE(waitFor([&] { return nicknames.nicknameOf(bob->identityId()) == QStringLiteral("Bob"); }));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("still there?")));
    EXPECT_EQ(order(), (QStringList{bob->identityId(), cid->identityId()})) << "new traffic moves it to the top";
    EXPECT_FALSE(list->chats()[0].lastMessage.isRead);
    // The decrypted texts reach the archive (the ratchet reads a message once).
    ASSERT_TRUE(waitFor([&] { return archived(bob->identityId()) && archived(cid->identityId()); }));

    // Another account: the list forgets everything and stops listening.
    const QString carl = app->addAccount(QStringLiteral("carl@example.test"));
    expectKeysSettled(carl);
    EXPECT_FALSE(nicknames.nicknameOf(bob->identityId()).has_value()) << "another account's nicknames";
    EXPECT_TRUE(list->chats().isEmpty());
    EXPECT_TRUE(list->previews().isEmpty());
    EXPECT_TRUE(list->isLoading());
    EXPECT_FALSE(list->isListening());
    EXPECT_FALSE(list->identity().has_value());
    clock->advance(1000);
    bob->sendText(ada, QStringLiteral("are you away?"));
    EXPECT_FALSE(waitFor([&] { return !list->chats().isEmpty(); }, 500)) << "Ada's traffic while Carl is active";

    // Back to Ada: bound again by the switch, with previews from the server
    // history (a message never read here) and from the archive (read before).
    finish(app->get<AccountSwitchService>()->switchTo(adaAccount));
    ASSERT_TRUE(
        waitFor([&] { return list->identity() && list->identity()->id == ada.id && list->chats().size() == 2; }));
    EXPECT_TRUE(list->isListening());
    EXPECT_FALSE(list->isLoading());
    listenerInPlace();
    // The cached list shows at once; the server's, with Bob's newer message, replaces it.
    EXPECT_TRUE(waitFor([&] { return order() == QStringList{bob->identityId(), cid->identityId()}; }));
    EXPECT_TRUE(waitFor([&] { return preview(*bob) == QStringLiteral("are you away?"); }));
    EXPECT_TRUE(waitFor([&] { return preview(*cid) == QStringLiteral("hi from cid"); }));
    EXPECT_TRUE(sendAndSee(*bob, QStringLiteral("welcome back"))) << "the listener is registered again";
}

TEST_F(ChatListE2eTest, AnEditOrDeletionOfTheLastMessageReplacesItsPreview) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("first")));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("tpyo")));
    const QString lastId = lastMessageId();
    ASSERT_TRUE(waitFor([&] { return archived(bob->identityId()); }));

    // The stored and archived copies still hold the old text: the new one
    // comes from the edited envelope.
    const QList<Json> edited = finish(bob->encryption->envelopes().encryptEnvelopesJson("typo", adaAccount));
    Json envelopes = Json::array();
    for (const Json &envelope : edited)
        envelopes.push_back(envelope);
    bob->sendFrame(ada, {{"type", "EDIT"}, {"message_id", lastId.toStdString()}, {"envelopes", envelopes}});
    ASSERT_TRUE(waitFor([&] { return preview(*bob) == QStringLiteral("typo"); }));
    EXPECT_EQ(lastMessageId(), lastId);

    // Deleted for everyone: no copy may bring the text back.
    bob->sendFrame(ada, {{"type", "DELETE"}, {"message_id", lastId.toStdString()}, {"scope", "ALL"}});
    ASSERT_TRUE(waitFor([&] { return !list->chats().isEmpty() && list->chats()[0].lastMessage.deletedForAll; }));
    EXPECT_FALSE(waitFor([&] { return list->previews().contains(bob->identityId()); }, 1000))
        << preview(*bob).toStdString();
}

TEST_F(ChatListE2eTest, FramesThatAreNoNewMessageOfThisAccountChangeNothing) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("hello")));
    Logger::setLogWindowHook([this](const QString &line) { logged << line; });
    const std::string bobId = bob->identityId().toStdString();
    const std::string adaId = ada.id->toStdString();

    struct Case {
        const char *name;
        Json frame;
        const char *logs; // a line that must be logged, or nullptr
    };
    const Case cases[] = {
        {"typing", {{"type", "TYPING"}, {"sender_id", bobId}, {"content", "START"}}, nullptr},
        {"read receipt", {{"type", "READ"}, {"status", "READ"}, {"reader_id", bobId}}, nullptr},
        {"like notice", {{"type", "LIKE_RECEIVED"}, {"sender_id", bobId}}, nullptr},
        {"unknown kind", {{"type", "SOMETHING_NEW"}, {"sender_id", bobId}, {"content", "x"}}, nullptr},
        {"edit of an older message", {{"type", "EDIT"}, {"id", "not-the-last"}}, nullptr},
        {"deletion of an older message", {{"type", "DELETE"}, {"message_id", "not-the-last"}}, nullptr},
        {"read elsewhere, conversation not listed", {{"type", "READ_SELF"}, {"conversation_id", "nobody"}}, nullptr},
        {"not an object", Json::array({1, 2}), "ChatListController: WS frame decode failed"},
        {"message of two other identities",
         {{"id", "m-x"},
          {"sender_id", "someone"},
          {"recipient_id", "someone-else"},
          {"timestamp", "2026-01-01T00:00:00Z"}},
         "ChatListController: message of another conversation ignored"},
        {"message to oneself",
         {{"id", "m-y"}, {"sender_id", adaId}, {"recipient_id", adaId}, {"timestamp", "2026-01-01T00:00:00Z"}},
         "ChatListController: message of another conversation ignored"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const QStringList orderBefore = order();
        const bool readBefore = list->chats()[0].lastMessage.isRead;
        server->broker().sendToUser(adaAccount, QStringLiteral("/user/queue/messages"), c.frame);
        // A real message after it: once it shows, the frame was handled.
        const QString marker = QStringLiteral("marker %1").arg(++round);
        ASSERT_TRUE(sendAndSee(*bob, marker));
        EXPECT_EQ(order(), orderBefore);
        EXPECT_EQ(list->chats().size(), 1);
        EXPECT_EQ(list->chats()[0].lastMessage.isRead, readBefore);
        if (c.logs)
            EXPECT_TRUE(logged.join('\n').contains(QString::fromLatin1(c.logs))) << logged.join('\n').toStdString();
    }

    // Read on another device of the account: the unread mark goes, in place.
    ASSERT_FALSE(list->chats()[0].lastMessage.isRead);
    server->broker().sendToUser(adaAccount, QStringLiteral("/user/queue/messages"),
                                {{"type", "READ_SELF"}, {"conversation_id", bobId}});
    EXPECT_TRUE(waitFor([&] { return list->chats()[0].lastMessage.isRead; }));
}

TEST_F(ChatListE2eTest, DeletingAConversationRemovesItHereAndOnTheServer) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    auto cid = pairedPeer(QStringLiteral("cid"), QStringLiteral("Cid"));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("from bob")));
    ASSERT_TRUE(sendAndSee(*cid, QStringLiteral("from cid")));

    finish(list->deleteChat(bob->identityId()));
    EXPECT_EQ(order(), QStringList{cid->identityId()});
    EXPECT_FALSE(list->previews().contains(bob->identityId()));
    finish(list->refresh());
    EXPECT_EQ(order(), QStringList{cid->identityId()}) << "the server hides it until the next message";
    EXPECT_TRUE(sendAndSee(*bob, QStringLiteral("me again")));
    EXPECT_EQ(order(), (QStringList{bob->identityId(), cid->identityId()}));
}

TEST_F(ChatListE2eTest, AResetDropsWhatARefreshStartedBeforeItBrings) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("hello")));

    // The account goes while its list is on the way: it must not show up
    // in the list of whatever account comes next.
    QCoro::Task<void> refreshing = list->refresh();
    finish(list->reset());
    finish(std::move(refreshing));
    EXPECT_TRUE(list->chats().isEmpty());
    EXPECT_TRUE(list->isLoading());
    EXPECT_TRUE(list->previews().isEmpty());
}

TEST_F(ChatListE2eTest, AMessageOfAPartnerTheServerDoesNotListIsShownWithAPlaceholderAfterTheLastTry) {
    auto bob = pairedPeer(QStringLiteral("bob"), QStringLiteral("Bob"));
    ASSERT_TRUE(sendAndSee(*bob, QStringLiteral("hello")));
    const std::string adaId = ada.id->toStdString();
    server->broker().sendToUser(adaAccount, QStringLiteral("/user/queue/messages"),
                                {{"id", "m-ghost"},
                                 {"sender_id", "ghost-identity"},
                                 {"recipient_id", adaId},
                                 {"timestamp", "2026-01-01T00:00:00Z"},
                                 {"message_type", "TEXT"}});
    // The list is asked again after 400, 1200 and 2500 ms.
    for (const qint64 wait : ChatListController::kNewPartnerRetryDelaysMs) {
        EXPECT_FALSE(waitFor([&] { return list->chats().size() == 2; }, 300));
        clock->advance(wait);
    }
    ASSERT_TRUE(waitFor([&] { return list->chats().size() == 2; }));
    const ChatPartner &shown = list->chats().first();
    EXPECT_EQ(shown.partner.id, QStringLiteral("ghost-identity"));
    EXPECT_TRUE(shown.partner.nickname.isEmpty());
    EXPECT_EQ(shown.lastMessage.id, QStringLiteral("m-ghost"));
    EXPECT_FALSE(list->previews().contains(QStringLiteral("ghost-identity")));
    EXPECT_EQ(list->chats()[1].partner.id, bob->identityId());
}

} // namespace
} // namespace cv::chat
