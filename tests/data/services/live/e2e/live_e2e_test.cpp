// Three installations of the client against the local stand-in backend, built
// from the real service layers with nothing faked but the system browser:
// Ada on her phone and on her laptop, Bob on his computer. Each installation
// signs in with Google, sets its keys up (the laptop restores Ada's keys from
// her cloud-drive backup), creates or reads its identity, and chats over its
// own STOMP session: text frames with one envelope per partner device and per
// own other device, read through the chat frame dispatch, kept in the
// encrypted message store and mirrored to the server archive.
//
// The installations share the process clock, which the test moves by hand,
// so the reconnect delay and the wait of session repair pass without real
// waiting. Heart-beats are off at the broker: they compare the broker's real
// time with the clients' hand-moved one (they have tests of their own).

#include <QTemporaryDir>
#include <deque>
#include <gtest/gtest.h>

#include "app/wiring/live_wiring.h"
#include "app/wiring/session_repair_wiring.h"
#include "config/app_config.h"
#include "core/backend_server.h"
#include "core/web_socket.h"
#include "data/services/api/api_client.h"
#include "data/services/auth/auth_service.h"
#include "data/services/auth/auth_test_support.h"
#include "data/services/auth/desktop_google_auth.h"
#include "data/services/auth/jwt.h"
#include "data/services/backup/key_backup_service.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/scoped_key_store.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/live/web_socket_stomp_client.h"
#include "data/services/repair/session_recovery_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "domain/models/chat_message.h"
#include "domain/models/identity.h"
#include "platform/memory_secure_storage.h"
#include "platform/plugin_registry.h"
#include "support/task_runner.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"
#include "util/clock.h"

namespace cv {
namespace {

using test::runTask;
using test::waitUntil;

// Real time allowed for round trips through the backend (sanitized builds are slow).
constexpr int kWaitMs = 20'000;

const QString kMessages = QStringLiteral("/user/queue/messages");
const QString kTyping = QStringLiteral("/user/queue/typing");

QCoro::Task<QString> deviceIdOf(std::shared_ptr<DeviceIdentity> device) { co_return co_await device->ensure(); }
QCoro::Task<void> activate(std::shared_ptr<AccountManager> accounts, QString accountId) {
    co_await accounts->activate(accountId);
}
QCoro::Task<void> deactivate(std::shared_ptr<AccountManager> accounts) { co_await accounts->deactivate(); }

// The history services take the account's database key from the encryption service.
class EncryptionDatabaseKey final : public DatabaseKeySource {
public:
    explicit EncryptionDatabaseKey(std::shared_ptr<EncryptionService> encryption)
        : _encryption(std::move(encryption)) {}
    QCoro::Task<QByteArray> databaseKey() override { return _encryption->getDatabaseKey(); }

private:
    std::shared_ptr<EncryptionService> _encryption;
};

// One installation of the program signed in to one account, its services put
// together as the application's registration does, and a small stand-in for
// the chat screen of its one conversation.
class Installation {
public:
    explicit Installation(QString name) : name(std::move(name)) {
        secureScope = std::make_shared<ScopedSecureStorage>(scope, secure);
        prefs = std::make_shared<ScopedPrefs>(scope, prefsStore);
        accounts = std::make_shared<AccountManager>(scope, prefsStore);
        device = std::make_shared<DeviceIdentity>(secureScope);

        AuthServiceHooks hooks;
        hooks.deviceId = [device = device] { return deviceIdOf(device); };
        hooks.activateAccount = [accounts = accounts](QString accountId) { return activate(accounts, accountId); };
        hooks.deactivateAccount = [accounts = accounts] { return deactivate(accounts); };
        hooks.hasActiveAccount = [accounts = accounts] { return accounts->activeAccountId().has_value(); };
        auth = std::make_shared<AuthService>(std::make_shared<crypto::ScopedKeyStore>(secureScope), hooks);
        ApiClientHooks apiHooks;
        apiHooks.deviceId = [device = device] { return deviceIdOf(device); };
        api = std::make_shared<ApiClient>(auth, apiHooks);

        auto backup = std::make_shared<KeyBackupService>(
            std::make_shared<DesktopGoogleAuth>(std::make_shared<crypto::ScopedKeyStore>(secureScope)));
        encryption = std::make_shared<EncryptionService>(api, secureScope, device, backup);
        auto keys = std::make_shared<EncryptionDatabaseKey>(encryption);
        store = std::make_shared<MessageStore>(keys, scope, [this] { return std::optional<QString>(folder.path()); });
        archive = std::make_shared<ArchiveService>(api, keys, prefs);
        identities = std::make_shared<IdentityService>(api, prefs);

        // The real STOMP client, kept in view so the test can tell when its
        // socket is gone and count the sessions it opened.
        StompClientFactory transports = [this](StompClientOptions options) -> std::shared_ptr<StompClient> {
            auto onConnect = std::move(options.onConnect);
            options.onConnect = [this, onConnect](const StompFrame &frame) {
                ++sessionsOpened;
                if (onConnect) onConnect(frame);
            };
            auto client = WebSocketStompClient::create(std::move(options));
            transport = client;
            return client;
        };
        live = std::make_shared<WebSocketService>(std::make_shared<AuthTokenSource>(auth),
                                                  std::make_shared<DeviceIdentitySource>(device), nullptr, transports);
        repair = std::make_shared<SessionRecoveryService>(live, std::make_shared<EncryptionSessionRepair>(encryption),
                                                          std::make_shared<DeviceIdentitySource>(device));
    }

    ~Installation() {
        for (auto &unsubscribe : listeners)
            unsubscribe();
        repair->reset();
        live->disconnect();
    }

    // Google sign-in as the user with this e-mail, then the key set-up of the
    // start decision: load or create (or restore from the backup), then sync.
    void signIn(backend::BackendServer &server, const QString &email) {
        server.queueGoogleConsent(email);
        const auto session = runTask(auth->signInWithGoogle());
        ASSERT_TRUE(session.has_value()) << name.toStdString();
        accountUuid = jwt::subject(session->accessToken).value_or(QString());
        runTask(encryption->ensureLocalKeys());
        runTask(encryption->synchronizeWithServer());
        deviceId = runTask(device->ensure());
    }

    void createIdentity() {
        Identity mine;
        mine.nickname = name;
        mine.gender = QStringLiteral("D");
        mine.age = 29;
        mine.zemis = {ZemiType::talk};
        mine.duration = Identity::kLifetime;
        const auto created = runTask(identities->createIdentity(mine, {}));
        ASSERT_TRUE(created && created->id);
        identityId = *created->id;
    }

    // The chat screen opens: its listeners, session repair, then the session.
    // Typing is registered last, so once a typing signal reaches this
    // installation every listener before it is in place at the broker.
    void openChat(const Identity &with) {
        partner = with;
        listeners.push_back(live->subscribe(
            kMessages, [this](const StompFrame &frame) { _onMessagesFrame(frame); }, partner.id));
        repair->start();
        listeners.push_back(live->subscribe(
            kTyping, [this](const StompFrame &) { ++typingSignals; }, partner.id));
        runTask(live->connect());
    }

    QString conversationKey() const { return QStringLiteral("roulette_") + partner.id.value_or(QString()); }
    QString chatDestination() const { return QStringLiteral("/app/chat/") + partner.id.value_or(QString()); }
    QString partnerUuid() const { return partner.userUuid.value_or(QString()); }

    // The "TEXT" frame of a text message: the optimistic message first, then
    // the envelopes for every device but this one, sent or queued offline.
    QCoro::Task<void> sendText(QString text) {
        ChatMessage message;
        message.id = QString::number(Clock::instance().nowMs() + ++_sent);
        message.senderId = identityId;
        message.recipientId = *partner.id;
        message.content = text;
        message.timestamp = DateTime::fromMs(Clock::instance().nowMs(), false);
        message.senderDeviceId = deviceId;
        message.sendStatus = SendStatus::sending;
        history.prepend(message);
        _awaitingEcho.push_back(message.id);
        const QList<Json> envelopes = co_await encryption->envelopes().encryptEnvelopesJson(text, partnerUuid());
        Json frame = Json::object();
        frame["type"] = "TEXT";
        frame["recipient_id"] = *partner.id;
        frame["is_one_time"] = false;
        frame["sender_device_id"] = deviceId;
        frame["envelopes"] = Json::array();
        for (const Json &envelope : envelopes)
            frame["envelopes"].push_back(envelope);
        live->send(chatDestination(), QString::fromUtf8(dumpJson(frame)), true);
        _markSent(message.id);
    }

    void sendTyping() {
        Json frame = Json::object();
        frame["type"] = "TYPING";
        frame["recipient_id"] = *partner.id;
        frame["content"] = "START";
        live->send(chatDestination(), QString::fromUtf8(dumpJson(frame)));
    }

    QStringList contents() const {
        QStringList out;
        for (const ChatMessage &message : history)
            out.prepend(message.content);
        return out; // oldest first
    }

    bool hasStoredSessionWith(const Installation &peer) const {
        const QString key =
            scope->key(QStringLiteral("ratchet_") + peer.accountUuid + QLatin1Char('_') + peer.deviceId);
        return secure->entries().contains(key);
    }

    QString name;
    QTemporaryDir folder; // the instance's application-support folder
    std::shared_ptr<platform::MemorySecureStorage> secure = std::make_shared<platform::MemorySecureStorage>();
    std::shared_ptr<PreferencesStore> prefsStore = PreferencesStore::inMemory();
    std::shared_ptr<StorageScope> scope = std::make_shared<StorageScope>();
    std::shared_ptr<ScopedSecureStorage> secureScope;
    std::shared_ptr<ScopedPrefs> prefs;
    std::shared_ptr<AccountManager> accounts;
    std::shared_ptr<DeviceIdentity> device;
    std::shared_ptr<AuthService> auth;
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ArchiveService> archive;
    std::shared_ptr<IdentityService> identities;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<SessionRecoveryService> repair;
    std::weak_ptr<WebSocketStompClient> transport;
    std::vector<WebSocketService::Unsubscribe> listeners;

    QString accountUuid, deviceId, identityId;
    Identity partner;
    QList<ChatMessage> history; // newest first, as the chats keep it
    int sessionsOpened = 0;
    int typingSignals = 0;
    int messagesHandled = 0; // server messages read, stored and archived
    QStringList otherFrameTypes;

private:
    // The chat's listener on "/user/queue/messages": one frame after the
    // other, in arrival order, each read, stored and archived.
    void _onMessagesFrame(const StompFrame &frame) {
        const std::optional<Json> body = tryParseJson(frame.body);
        if (!body || !body->is_object()) {
            otherFrameTypes << QStringLiteral("<not a JSON object>");
            return;
        }
        ChatFrameHandlers others;
        const auto note = [this](const Json &other) { otherFrameTypes << json::string(other, "type"); };
        others.onReadSelf = note;
        others.onEdit = note;
        others.onDelete = note;
        dispatchChatFrame(
            *body,
            [this](const Json &message) {
                std::function<QCoro::Task<void>()> step = [this, message] { return _receive(message); };
                startDetached(_inbound.run<void>(std::move(step)), QStringLiteral("receive ") + name);
            },
            others);
    }

    QCoro::Task<void> _receive(Json frame) {
        ChatMessage message = ChatMessage::fromJson(frame, deviceId);
        const bool mine = message.senderId == identityId;
        bool readable = true;
        if (mine && message.senderDeviceId == deviceId) {
            // The server's copy of a message sent here replaces the optimistic
            // one, keeping the text known here.
            const QString temporaryId = _awaitingEcho.empty() ? QString() : _awaitingEcho.front();
            if (!_awaitingEcho.empty()) _awaitingEcho.pop_front();
            for (ChatMessage &own : history)
                if (own.id == temporaryId) {
                    ChatMessage echo = message.copyWith({.content = own.content, .encrypted = false});
                    echo.sendStatus = SendStatus::sent;
                    own = echo;
                    message = echo;
                }
        } else {
            const crypto::IncomingResult result = co_await encryption->envelopes().decryptIncoming(
                message.content, message.encrypted, mine, message.messageType, message.ratchetHeader,
                mine ? accountUuid : partnerUuid(), message.senderDeviceId);
            readable = result.decrypted;
            message = message.copyWith({.content = result.content, .encrypted = false});
            history.prepend(message);
        }
        std::vector<Json> stored;
        for (const ChatMessage &entry : history)
            stored.push_back(entry.toJson());
        co_await store->save(conversationKey(), std::move(stored));
        // A placeholder is what this device shows, not the message: it never
        // reaches the account's archive.
        if (readable)
            co_await archive->upload(conversationKey(),
                                     {ArchiveEntry{message.id, message.toJson(), message.timestamp}});
        ++messagesHandled;
    }

    void _markSent(const QString &id) {
        for (ChatMessage &message : history)
            if (message.id == id) message.sendStatus = SendStatus::sent;
    }

    SerialChain _inbound;
    std::deque<QString> _awaitingEcho;
    int _sent = 0;
};

class LiveChatEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setInstance(clock);
        backend::BackendOptions options;
        options.stompHeartbeatMs = 0;
        server = std::make_unique<backend::BackendServer>(options);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        AppConfig::setHost(QStringLiteral("127.0.0.1:%1").arg(server->port()));
        // The client's Google and Drive settings point at the stand-in, as in the local run.
        qputenv("CORVANTIS_GOOGLE_AUTH_URL", (server->baseUrl() + "/oauth/authorize").toUtf8());
        qputenv("CORVANTIS_GOOGLE_TOKEN_URL", (server->baseUrl() + "/oauth/token").toUtf8());
        qputenv("CORVANTIS_GOOGLE_CLIENT_ID", "local-client");
        qputenv("CORVANTIS_GOOGLE_DRIVE_URL", server->baseUrl().toUtf8());
        registry.registerPlugin(browser);
        platform::setPlugins(&registry);
    }

    void TearDown() override {
        installations.clear();
        server.reset();
        platform::setPlugins(nullptr);
        for (const char *name : {"CORVANTIS_GOOGLE_AUTH_URL", "CORVANTIS_GOOGLE_TOKEN_URL",
                                 "CORVANTIS_GOOGLE_CLIENT_ID", "CORVANTIS_GOOGLE_DRIVE_URL"})
            qunsetenv(name);
        Clock::setInstance(nullptr);
    }

    Installation &install(const QString &name, const QString &email) {
        installations.push_back(std::make_unique<Installation>(name));
        Installation &installation = *installations.back();
        installation.signIn(*server, email);
        return installation;
    }

    // Opens the chat and answers the installation's connection as the broker holds it.
    QPointer<backend::WebSocketConnection> goLive(Installation &installation, const Identity &partner) {
        const auto before = server->broker().findChildren<backend::WebSocketConnection *>();
        installation.openChat(partner);
        EXPECT_TRUE(waitUntil([&] { return installation.live->isConnected(); }, kWaitMs))
            << installation.name.toStdString();
        QPointer<backend::WebSocketConnection> added;
        for (auto *connection : server->broker().findChildren<backend::WebSocketConnection *>())
            if (!before.contains(connection)) added = connection;
        return added;
    }

    // Typing signals from `from` until each of `to` has received one: their
    // listeners are then all in place at the broker.
    static bool listening(Installation &from, const QList<Installation *> &to) {
        QList<int> seen;
        for (Installation *target : to)
            seen << target->typingSignals;
        const auto reached = [&] {
            for (qsizetype i = 0; i < to.size(); ++i)
                if (to[i]->typingSignals == seen[i]) return false;
            return true;
        };
        for (int attempt = 0; attempt < 40; ++attempt) {
            from.sendTyping();
            if (waitUntil(reached, 250)) return true;
        }
        return false;
    }

    static bool handled(const QList<std::pair<Installation *, int>> &expected) {
        return waitUntil(
            [&] {
                for (const auto &[installation, count] : expected)
                    if (installation->messagesHandled < count) return false;
                return true;
            },
            kWaitMs);
    }

    static QStringList contentsOf(const std::vector<Json> &stored) {
        QStringList out;
        for (const Json &entry : stored)
            out << json::string(entry, "content");
        return out;
    }

    static QStringList stored(Installation &installation) {
        const auto list = runTask(installation.store->load(installation.conversationKey()));
        if (!list) return {QStringLiteral("<no file>")};
        QStringList out = contentsOf(*list);
        std::reverse(out.begin(), out.end()); // oldest first
        return out;
    }

    static QStringList archived(Installation &installation) {
        QStringList out = contentsOf(runTask(installation.archive->fetchAll(installation.conversationKey())));
        std::reverse(out.begin(), out.end()); // the server answers newest first
        return out;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(QDateTime::currentMSecsSinceEpoch());
    std::unique_ptr<backend::BackendServer> server;
    platform::PluginRegistry registry;
    std::shared_ptr<test::FakeBrowser> browser = std::make_shared<test::FakeBrowser>();
    std::vector<std::unique_ptr<Installation>> installations;
};

TEST_F(LiveChatEndToEnd, TwoAccountsAndASecondDeviceChatReconnectAndRepairABrokenSession) {
    const QString adaEmail = QStringLiteral("ada@example.test");
    Installation &phone = install(QStringLiteral("Ada"), adaEmail);
    Installation &bob = install(QStringLiteral("Bob"), QStringLiteral("bob@example.test"));
    Installation &laptop = install(QStringLiteral("Ada"), adaEmail);
    ASSERT_FALSE(phone.accountUuid.isEmpty());
    ASSERT_EQ(laptop.accountUuid, phone.accountUuid);
    ASSERT_NE(laptop.deviceId, phone.deviceId) << "each installation has its own device id";
    ASSERT_NE(bob.accountUuid, phone.accountUuid);
    // The laptop restored Ada's keys from her backup: the same database key,
    // so it reads what the phone archives.
    EXPECT_EQ(runTask(laptop.encryption->getDatabaseKey()), runTask(phone.encryption->getDatabaseKey()));
    EXPECT_EQ(runTask(phone.encryption->fetchDeviceIds(phone.accountUuid)),
              QStringList({phone.deviceId, laptop.deviceId}));

    // Identities, and the roulette pairs Ada with Bob.
    phone.createIdentity();
    bob.createIdentity();
    const auto adaIdentity = runTask(laptop.identities->getIdentity());
    ASSERT_TRUE(adaIdentity && adaIdentity->id);
    laptop.identityId = *adaIdentity->id;
    EXPECT_EQ(laptop.identityId, phone.identityId);
    EXPECT_FALSE(runTask(phone.identities->findRouletteMatch()).has_value()) << "Ada waits";
    const auto adaForBob = runTask(bob.identities->findRouletteMatch());
    const auto bobForAda = runTask(phone.identities->findRouletteMatch());
    ASSERT_TRUE(adaForBob && bobForAda);
    ASSERT_EQ(adaForBob->id, phone.identityId);
    ASSERT_EQ(adaForBob->userUuid, phone.accountUuid);
    ASSERT_EQ(bobForAda->id, bob.identityId);

    QPointer<backend::WebSocketConnection> phoneAtBroker = goLive(phone, *bobForAda);
    goLive(bob, *adaForBob);
    goLive(laptop, *bobForAda); // the laptop's chat list names the same partner
    ASSERT_TRUE(phoneAtBroker);
    ASSERT_TRUE(listening(bob, {&phone, &laptop}));
    ASSERT_TRUE(listening(phone, {&bob}));

    // Ada writes from her phone: Bob reads his envelope, her laptop the copy
    // for her other devices; the phone takes the server's copy as its echo.
    runTask(phone.sendText(QStringLiteral("Hi Bob, it's Ada")));
    runTask(phone.sendText(QStringLiteral("Do you like hiking?")));
    ASSERT_TRUE(handled({{&bob, 2}, {&laptop, 2}, {&phone, 2}}));
    runTask(bob.sendText(QStringLiteral("Hi Ada! I love it")));
    ASSERT_TRUE(handled({{&bob, 3}, {&laptop, 3}, {&phone, 3}}));
    runTask(laptop.sendText(QStringLiteral("Sent from my laptop")));
    ASSERT_TRUE(handled({{&bob, 4}, {&laptop, 4}, {&phone, 4}}));

    const QStringList firstPart = {"Hi Bob, it's Ada", "Do you like hiking?", "Hi Ada! I love it",
                                   "Sent from my laptop"};
    for (Installation *installation : {&phone, &bob, &laptop}) {
        SCOPED_TRACE(installation->name.toStdString() + " " + installation->deviceId.toStdString());
        EXPECT_EQ(installation->contents(), firstPart);
        EXPECT_EQ(stored(*installation), firstPart) << "the encrypted message store holds the conversation";
        for (const ChatMessage &message : installation->history) {
            EXPECT_FALSE(message.isTemporary()) << "every message carries the server's id";
            EXPECT_EQ(message.sendStatus, SendStatus::sent);
        }
        EXPECT_TRUE(installation->otherFrameTypes.isEmpty()) << installation->otherFrameTypes.join(',').toStdString();
    }
    EXPECT_EQ(phone.history[0].id, bob.history[0].id);
    EXPECT_EQ(archived(bob), firstPart);

    // The laptop goes away; what follows reaches it only through the archive.
    laptop.live->disconnect();

    // The broker drops the phone's connection. Texts written meanwhile wait
    // in the send queue and go out after the automatic reconnect.
    const auto messagesOnServer = [&] {
        return server->state().conversation(phone.identityId, bob.identityId)->messages.size();
    };
    const auto storedOnServer = messagesOnServer();
    phoneAtBroker->close(1001, "going away");
    ASSERT_TRUE(waitUntil(
        [&] {
            auto t = phone.transport.lock();
            return t && !t->isConnected();
        },
        kWaitMs));
    const QStringList offline = {"Are you there?", "My connection dropped", "Anyway, see you Sunday"};
    for (const QString &text : offline)
        runTask(phone.sendText(text));
    EXPECT_EQ(phone.live->pendingSendCount(), 3);
    EXPECT_FALSE(phone.live->isConnected()) << "the failed send drops the flag at once";
    EXPECT_EQ(bob.messagesHandled, 4);
    EXPECT_EQ(messagesOnServer(), storedOnServer) << "nothing reached the broker";

    clock->advance(WebSocketService::kReconnectDelayMs);
    ASSERT_TRUE(handled({{&bob, 7}, {&phone, 7}}));
    EXPECT_EQ(phone.sessionsOpened, 2);
    EXPECT_TRUE(phone.live->isConnected());
    EXPECT_EQ(phone.live->pendingSendCount(), 0);
    EXPECT_EQ(bob.contents().mid(4), offline) << "flushed in the order they were written";
    // The phone's listeners were subscribed again with the new session.
    runTask(bob.sendText(QStringLiteral("Sunday it is")));
    ASSERT_TRUE(handled({{&bob, 8}, {&phone, 8}}));
    EXPECT_EQ(phone.history[0].content, "Sunday it is");

    // Bob loses his session with Ada's phone. The phone's next message cannot
    // be read there; session repair asks the phone, through the broker, to
    // drop its session, and the phone's next message starts a new one.
    runTask(bob.encryption->resetSession(phone.accountUuid, phone.deviceId));
    runTask(phone.sendText(QStringLiteral("Did you get my photos?")));
    ASSERT_TRUE(handled({{&bob, 9}, {&phone, 9}}));
    EXPECT_EQ(bob.history[0].content, crypto::kPartnerPlaceholder);
    ASSERT_TRUE(waitUntil([&] { return bob.repair->pendingRequestCount() == 1; }, kWaitMs));
    EXPECT_TRUE(phone.hasStoredSessionWith(bob));
    clock->advance(SessionRecoveryService::kRequestDelayMs);
    ASSERT_TRUE(waitUntil([&] { return !phone.hasStoredSessionWith(bob); }, kWaitMs))
        << "the phone drops its session with Bob's device on his request";
    EXPECT_TRUE(laptop.hasStoredSessionWith(bob)) << "the order named the phone only";
    runTask(phone.sendText(QStringLiteral("Sending again: did you get my photos?")));
    ASSERT_TRUE(handled({{&bob, 10}, {&phone, 10}}));
    EXPECT_EQ(bob.history[0].content, "Sending again: did you get my photos?");
    runTask(bob.sendText(QStringLiteral("Yes, they are great")));
    ASSERT_TRUE(handled({{&bob, 11}, {&phone, 11}}));
    EXPECT_EQ(phone.history[0].content, "Yes, they are great");

    const QStringList phoneSide = phone.contents();
    EXPECT_EQ(stored(phone), phoneSide);
    EXPECT_EQ(stored(bob), bob.contents());
    EXPECT_EQ(bob.contents()[8], crypto::kPartnerPlaceholder);
    // Bob's archive holds what he could read; the placeholder stays on his device.
    QStringList bobReadable = bob.contents();
    bobReadable.removeAt(8);
    EXPECT_EQ(archived(bob), bobReadable);

    // Ada's laptop reads the whole conversation from her archive, including
    // what it missed while away, under the database key restored from her backup.
    EXPECT_EQ(stored(laptop), firstPart) << "its own store has what it received";
    EXPECT_EQ(archived(laptop), phoneSide);
    // The server keeps ciphertexts only.
    const std::string atServer = server->state().archive.dump();
    for (const QString &text : phoneSide)
        EXPECT_EQ(atServer.find(text.toStdString()), std::string::npos) << text.toStdString();
}

} // namespace
} // namespace cv
