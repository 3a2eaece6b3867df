/*
 * Runs the chat-list service over HTTP against the project's backend server, started on a local
 * port, instead of scripted answers. The setup starts the server, points the client at it, creates
 * three accounts and signs in one of them. Messages are then placed directly in the server's
 * state, while the calls under test go through an installation with its own folder and
 * preferences. Two installations share the client and the key source but no local data, so what
 * the second one knows about a conversation has come from the server.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include "config/app_config.h"
#include "core/api.h"
#include "core/backend_server.h"
#include "data/services/history/history_test_support.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/storage/preferences_store.h"
#include "domain/models/device_id_source.h"
#include "support/task_runner.h"

namespace cv {
namespace {

using test::runTask;

// Serves one fixed token for the whole test. A refresh reports failure, so a rejected token would
// surface as a failed request and not be hidden by a new sign-in.
class TokenSession : public ApiSession {
public:
    explicit TokenSession(QString token) : _token(std::move(token)) {}
    // A copy: the token serves every request.
    QCoro::Task<std::optional<QString>> accessToken() override { co_return QString(_token); }
    QCoro::Task<RefreshOutcome> refreshSessionOutcome() override { co_return RefreshOutcome::failed; }
    QCoro::Task<void> logout() override { co_return; }

private:
    QString _token;
};

// One installation of the client for the signed-in account: its own store
// folder and preferences, the account's database key.
struct Installation {
    // The key source comes from outside so that several installations can share it. Without the
    // same key a second one could not read what the first had archived.
    Installation(std::shared_ptr<ApiClient> api, std::shared_ptr<test::FakeKeySource> keys) {
        scope->setToken(QStringLiteral("ada"));
        // The store asks for the folder through the captured pointer, so the installation has to
        // stay at its address as long as the store is used.
        store = std::make_shared<MessageStore>(keys, scope, [this] { return std::optional<QString>(folder.path()); });
        chats =
            std::make_shared<ChatListService>(api, prefs, store, std::make_shared<ArchiveService>(api, keys, prefs));
    }
    QTemporaryDir folder;
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    // A new in-memory store for each installation: its archived ids and chat list start out empty.
    std::shared_ptr<ScopedPrefs> prefs = std::make_shared<ScopedPrefs>(scope, PreferencesStore::inMemory());
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ChatListService> chats;
};

class ChatListAgainstLocalBackend : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        // The port is known once the server runs, so the host is set after this. A failed start
        // ends the setup here.
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        ada = addUser("ada", "Ada");
        bob = addUser("bob", "Bob");
        cid = addUser("cid", "Cid");
        // The session belongs to the account "ada", which has to exist before it is issued.
        const QString token = QString::fromStdString(server.context().issueSession("ada")["access_token"]);
        ApiClientHooks hooks;
        hooks.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("ada-device"); };
        api = std::make_shared<ApiClient>(std::make_shared<TokenSession>(token), hooks);
        // The same id as in the request hook above and in the envelopes written by message(). If
        // they differed, the client would not find its own envelope.
        DeviceIdSource::install([] { return std::optional<QString>(QStringLiteral("ada-device")); });
    }
    // Resets the process-wide source, so that later tests do not run with this device id.
    void TearDown() override { DeviceIdSource::install({}); }

    // An account with a permanent identity "<name>-identity".
    QString addUser(const QString &uuid, const QString &nickname) {
        backend::Account account;
        account.uuid = uuid;
        account.googleSub = "sub-" + uuid;
        account.email = uuid + "@example.test";
        server.state().accounts.insert(uuid, account);
        // The account is entered in two maps, by uuid and by this second key, which have to agree.
        server.state().accountByGoogleSub.insert(account.googleSub, uuid);
        backend::IdentityRecord identity;
        identity.id = uuid + "-identity";
        identity.accountUuid = uuid;
        identity.nickname = nickname;
        identity.gender = "D";
        identity.zemis = {"talk"};
        identity.duration = "LIFETIME";
        server.state().identities.insert(identity.id, identity);
        // Returns the identity and not the account uuid, because messages and conversations are
        // addressed by identity.
        return identity.id;
    }
    // A message as the broker stores it, with an envelope for Ada's device.
    void message(const QString &from, const QString &to, const std::string &at, const std::string &ciphertext) {
        // Writes to the server's state without a request. The second envelope is for another
        // device, so a client that picked the wrong one would show "not mine".
        backend::appendMessage(server.context(),
                               {{"sender_id", from.toStdString()},
                                {"recipient_id", to.toStdString()},
                                {"timestamp", at},
                                {"sender_device_id", "peer-device"},
                                {"message_type", "TEXT"},
                                {"envelopes", Json::array({{{"device_id", "ada-device"}, {"ciphertext", ciphertext}},
                                                           {{"device_id", "other"}, {"ciphertext", "not mine"}}})}});
    }
    // A message as the client holds it after decryption. Minute 1 is 10:01 UTC on the day used by
    // the other messages.
    static ChatMessage decrypted(const QString &id, const QString &from, const QString &content, int minute) {
        ChatMessage m;
        m.id = id;
        m.senderId = from;
        m.recipientId = "ada-identity";
        m.content = content;
        m.timestamp = DateTime::fromMs(1'772'877'600'000 + minute * 60'000LL, true);
        return m;
    }

    backend::BackendServer server{backend::BackendOptions{}};
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<test::FakeKeySource> keys = std::make_shared<test::FakeKeySource>();
    QString ada, bob, cid;
};

TEST_F(ChatListAgainstLocalBackend, ListHistorySinceAndDeletion) {
    // Bob's conversation has messages at 10:00 and 11:00 and Cid's has one at 10:30. Bob therefore
    // comes first, though by his first message he would come first too; what the list must show
    // for him is "b2", which Ada sent.
    message(bob, ada, "2026-03-07T10:00:00.000Z", "b1");
    message(cid, ada, "2026-03-07T10:30:00.000Z", "c1");
    message(ada, bob, "2026-03-07T11:00:00.000Z", "b2");
    Installation device(api, keys);

    const auto chats = runTask(device.chats->getChats());
    ASSERT_EQ(chats.size(), 2);
    EXPECT_EQ(chats[0].partner.id, bob) << "newest conversation first";
    EXPECT_EQ(chats[0].lastMessage.content, "b2");
    EXPECT_TRUE(chats[0].lastMessage.encrypted);
    EXPECT_EQ(chats[1].partner.nickname, "Cid");

    const auto all = runTask(device.chats->getChatHistory(bob));
    ASSERT_EQ(all.size(), 2);
    // A history comes oldest first, whereas the chat list puts the newest conversation first.
    EXPECT_EQ(all[0].content, "b1");
    // 11:30 in a zone one hour ahead is 10:30 UTC: only the later message.
    const QDateTime local(QDate(2026, 3, 7), QTime(11, 30), QTimeZone(3600));
    // The bound of 10:30 UTC drops "b1" and keeps "b2". Taken as 11:30 UTC it would drop both.
    const auto later = runTask(device.chats->getChatHistory(bob, DateTime::fromMs(local.toMSecsSinceEpoch(), false)));
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].content, "b2");

    EXPECT_TRUE(runTask(device.chats->deleteChat(bob)));
    EXPECT_EQ(device.chats->cachedChats()->size(), 1);
    EXPECT_FALSE(runTask(device.chats->deleteChat(bob))) << "already gone: 404";
    // Asks the server again, because the shorter cached list above would not show whether the
    // conversation is gone there too.
    const auto afterDeletion = runTask(device.chats->getChats());
    ASSERT_EQ(afterDeletion.size(), 1);
    EXPECT_EQ(afterDeletion[0].partner.id, cid);

    // The cached list reaches the next start of the same installation.
    auto restarted = std::make_shared<ChatListService>(api, device.prefs, device.store,
                                                       std::make_shared<ArchiveService>(api, keys, device.prefs));
    ASSERT_TRUE(restarted->cachedChats().has_value());
    EXPECT_EQ((*restarted->cachedChats())[0].partner.id, cid);
}

TEST_F(ChatListAgainstLocalBackend, ArchivedHistoryReachesANewInstallation) {
    Installation first(api, keys);
    runTask(first.chats->persistDecryptedMessage(bob, decrypted("m1", bob, "hello", 1)));
    runTask(first.chats->persistDecryptedMessage(bob, decrypted("m2", ada, "hi bob", 2)));
    runTask(first.chats->persistDecryptedMessage(bob, decrypted("m3", bob, "how are you", 3)));
    // Same id and time as the archived "m2", with new text and an edit time, so the archive has to
    // replace the entry and not add one.
    ChatMessage edited = decrypted("m2", ada, "hi Bob!", 2);
    edited.editedAt = DateTime::fromMs(1'772'877'800'000, true);
    runTask(first.chats->updateArchivedMessage(bob, edited));
    runTask(first.chats->tombstoneMessage(bob, "m1"));

    // The server holds ciphertexts only.
    const std::string stored = server.state().archive.dump();
    EXPECT_EQ(stored.find("hello"), std::string::npos);
    EXPECT_EQ(stored.find("hi Bob"), std::string::npos);

    // Starts with an empty folder and empty preferences; the results below can come from the
    // archive alone.
    Installation second(api, keys);
    const auto newest = runTask(second.chats->fetchArchivedLastMessage(bob));
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->content, "how are you");
    const auto history = runTask(second.chats->fetchArchivedHistory(bob));
    // Three messages were archived and one was deleted. The remaining two come newest first, and
    // "m2" has its edited text.
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].id, "m3");
    EXPECT_EQ(history[1].content, "hi Bob!");
    // The deletion reaches the new installation as an id, separately from the history that leaves
    // "m1" out.
    EXPECT_EQ(runTask(second.chats->fetchDeletedMessageIds(bob)), QSet<QString>{"m1"});
    // Nothing was archived for Cid, so Bob's entries must not show up under another partner.
    EXPECT_FALSE(runTask(second.chats->fetchArchivedLastMessage(cid)).has_value());
}

} // namespace
} // namespace cv
