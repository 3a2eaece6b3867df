/*
 * Wires the chat client's services by hand, so that several installations can run side by side in
 * one test against the same backend. An installation creates an account or joins an existing one,
 * builds its services in dependency order and drops them in reverse. Its secure store, key backup,
 * preferences and message folder outlive the services, which is what lets a restart find its
 * earlier data. The fixture owns the installations, connects each one as it is added and releases
 * them before the backend goes away.
 */
#include "support/e2e/chat_e2e.h"

#include "data/services/api/api_client.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/crypto/key_backup.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/database_key_source.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/storage/account_manager.h"
#include "data/services/storage/device_identity.h"
#include "data/services/storage/preferences_store.h"
#include "data/services/storage/scoped_prefs.h"
#include "data/services/storage/scoped_secure_storage.h"
#include "data/services/storage/storage_scope.h"
#include "platform/memory_secure_storage.h"
#include "support/e2e/backend_accounts.h"
#include "support/e2e/live_probe.h"
#include "support/live/fake_live_ports.h"
#include "ui/chatkit/engine/pending_sends.h"

namespace cv::e2e {

namespace {

// The account's key backup in the cloud drive, in memory: empty until a key
// set-up backs its bundle up, then restored by key set-up on a new device.
class MemoryKeyBackup : public crypto::KeyBackup {
public:
    QCoro::Task<std::optional<crypto::KeyBundle>> restoreBundle() override {
        // A copy, so the stored bundle remains for the next device that restores it.
        std::optional<crypto::KeyBundle> bundle = _bundle;
        co_return bundle;
    }
    QCoro::Task<bool> backupBundle(crypto::KeyBundle bundle) override {
        _bundle = std::move(bundle);
        co_return true;
    }

private:
    std::optional<crypto::KeyBundle> _bundle;
};

// Lets the message store and the archive take their database key from the encryption engine. The
// shared pointer keeps the engine alive for as long as either holds this adapter.
class EngineKeys final : public DatabaseKeySource {
public:
    explicit EngineKeys(std::shared_ptr<EncryptionService> engine) : _engine(std::move(engine)) {}
    QCoro::Task<QByteArray> databaseKey() override { return _engine->getDatabaseKey(); }

private:
    std::shared_ptr<EncryptionService> _engine;
};

// Taking the pointer by value puts it in the coroutine's frame, so the DeviceIdentity lives until
// ensure() has finished, even if the installation drops it meanwhile.
QCoro::Task<QString> ensureDevice(std::shared_ptr<DeviceIdentity> device) { co_return co_await device->ensure(); }

} // namespace

// Starts a new account. The identity record goes into the backend's state before _build(), which
// throws when the client cannot load an identity. For the client "bob" the account is
// "bob-account" and the identity "bob-identity".
ChatInstallation::ChatInstallation(backend::BackendServer &backendServer, const QString &clientName,
                                   const QString &nickname)
    : server(backendServer), name(clientName), uuid(addBackendAccount(backendServer, clientName)) {
    backend::IdentityRecord identity;
    identity.id = name + QStringLiteral("-identity");
    identity.accountUuid = uuid;
    identity.nickname = nickname.isEmpty() ? name : nickname;
    identity.gender = QStringLiteral("D");
    identity.age = 30;
    identity.zemis = {QStringLiteral("talk")};
    identity.duration = QStringLiteral("LIFETIME");
    identity.createdMs = server.context().nowMs();
    server.state().identities.insert(identity.id, identity);
    accessToken = issueAccessToken(server, uuid);
    _secure = std::make_shared<platform::MemorySecureStorage>();
    _keyBackup = std::make_shared<MemoryKeyBackup>();
    _preferences = PreferencesStore::inMemory();
    _build();
}

// Adds a device to an existing account: the uuid and therefore the identity are shared, while the
// access token, secure store and preferences are its own.
ChatInstallation::ChatInstallation(backend::BackendServer &backendServer, const ChatInstallation &account,
                                   const QString &deviceName, Keys keys)
    : server(backendServer), name(deviceName), uuid(account.uuid) {
    accessToken = issueAccessToken(server, uuid);
    _secure = std::make_shared<platform::MemorySecureStorage>();
    // A device with keys of its own backs them up to a drive of its own, so
    // the account's backup stays the first installation's.
    _keyBackup = keys == Keys::restoredFromBackup ? account._keyBackup : std::make_shared<MemoryKeyBackup>();
    _preferences = PreferencesStore::inMemory();
    _build();
}

ChatInstallation::~ChatInstallation() { _teardown(); }

// Runs at construction and again on each restart, over the same stores and access token. Later
// services take earlier ones as arguments, so the order of the steps is fixed.
void ChatInstallation::_build() {
    _scope = std::make_shared<StorageScope>(AccountManager::scopeTokenFor(uuid));
    _storage = std::make_shared<ScopedSecureStorage>(_scope, _secure);
    _prefs = std::make_shared<ScopedPrefs>(_scope, _preferences);
    device = std::make_shared<DeviceIdentity>(_storage);
    ApiClientHooks hooks;
    // Captures the pointer and not the installation, so the hook stays valid however long the API
    // client is held.
    hooks.deviceId = [device = device] { return ensureDevice(device); };
    api = std::make_shared<ApiClient>(std::make_shared<FixedTokenSession>(accessToken), hooks);
    encryption = std::make_shared<EncryptionService>(api, _storage, device, _keyBackup);
    // Each step blocks until it is done, so the keys and the device id are ready before the
    // services below are made.
    finish(encryption->ensureLocalKeys());
    _deviceId = finish(device->ensure());
    finish(encryption->synchronizeWithServer());

    auto keys = std::make_shared<EngineKeys>(encryption);
    const QString folder = _folder.path();
    // The folder belongs to the installation and not to the store, so messages written before a
    // restart are still there after it. The path is captured by value.
    store = std::make_shared<MessageStore>(keys, _scope, [folder] { return std::optional<QString>(folder); });
    archive = std::make_shared<ArchiveService>(api, keys, _prefs);
    chats = std::make_shared<ChatListService>(api, _prefs, store, archive);
    identities = std::make_shared<IdentityService>(api, _prefs, chatHistoryHooks(chats));
    const auto own = finish(identities->getIdentity());
    if (!own || !own->id) throw std::runtime_error("the client's identity did not load");
    _identity = *own;
    // The live connection presents the same access token and device id as the REST client.
    live = std::make_shared<WebSocketService>(std::make_shared<test::FakeLiveTokens>(accessToken, 3'600'000),
                                              std::make_shared<test::FakeLiveDeviceIds>(_deviceId),
                                              std::make_shared<test::RecordingNavigator>());
    media = std::make_shared<ChatMediaService>(api);
    presence = std::make_shared<PresenceService>(api, live);
    // This callback is a plain function and cannot wait for a task, so it reads the cached id;
    // ensure() has already run above.
    pendingSends = std::make_shared<chat::PendingSends>(live, chats, [device = device] { return device->cachedId(); });
}

// Closes the connection while its users still exist, then releases the services in the exact
// reverse of their construction. The null check covers a restart whose _build() threw before live
// was made, after which the destructor comes through here again.
void ChatInstallation::_teardown() {
    if (live) live->disconnect();
    pendingSends.reset();
    presence.reset();
    media.reset();
    live.reset();
    identities.reset();
    chats.reset();
    archive.reset();
    store.reset();
    encryption.reset();
    api.reset();
    device.reset();
}

// The bundle shares ownership of the current services. One taken before restart() keeps the old
// services alive and does not follow to the new ones, so it must be fetched again.
chat::ChatServices ChatInstallation::services() const {
    chat::ChatServices services;
    services.identity = identities;
    services.chats = chats;
    services.encryption = encryption;
    services.live = live;
    services.device = device;
    services.media = media;
    services.pendingSends = pendingSends;
    return services;
}

chat::PrivateChatServices ChatInstallation::privateChatServices() const {
    chat::PrivateChatServices bundle;
    bundle.chat = services();
    bundle.presence = presence;
    return bundle;
}

chat::RouletteServices ChatInstallation::rouletteServices() const { return {.chat = services(), .presence = presence}; }

void ChatInstallation::connectLive() {
    finish(live->connect());
    // The end of connect() is not taken as proof of an open connection; the state is polled, and a
    // timeout becomes an exception.
    if (!waitFor([&] { return live->isConnected(); })) throw std::runtime_error("the live connection did not open");
}

void ChatInstallation::disconnectLive() {
    live->disconnect();
    if (!waitFor([&] { return !live->isConnected(); })) throw std::runtime_error("the live connection stayed up");
}

void ChatInstallation::awaitSubscriptions() {
    // This account is the only candidate passed in, so any other answer means failure.
    if (accountBehind(server, *live, {uuid}) != uuid)
        throw std::runtime_error("the broker never took the installation's subscriptions");
}

// Encryption is addressed to the partner's account uuid, while the frame's destination uses the
// partner's identity id. All envelopes of the text travel in one TEXT frame.
void ChatInstallation::sendText(const Identity &partner, const QString &text) {
    const QList<Json> envelopes =
        finish(encryption->envelopes().encryptEnvelopesJson(text, partner.userUuid.value_or(QString())));
    Json list = Json::array();
    for (const Json &envelope : envelopes)
        list.push_back(envelope);
    sendFrame(partner, {{"type", "TEXT"}, {"envelopes", list}});
}

void ChatInstallation::sendFrame(const Identity &partner, const Json &frame) {
    // A partner with the id "bob-identity" is reached at "/app/chat/bob-identity".
    live->send(QStringLiteral("/app/chat/") + partner.id.value_or(QString()), QString::fromUtf8(dumpJson(frame)));
}

platform::MemorySecureStorage &ChatInstallation::secureStorage() const { return *_secure; }

// Leaves the new live service unconnected: a test that needs it must call connectLive() again.
void ChatInstallation::restart() {
    _teardown();
    _build();
}

// ---- ChatE2eTest ----

void ChatE2eTest::TearDown() {
    // The installations refer to the server and disconnect in their destructors, so they go before
    // the base class takes it down.
    clients.clear();
    LocalBackendTest::TearDown();
}

ChatInstallation &ChatE2eTest::addClient(const QString &name, const QString &nickname) {
    clients.push_back(std::make_unique<ChatInstallation>(*server, name, nickname));
    clients.back()->connectLive();
    // Each installation has its own heap allocation, so this reference stays valid when more
    // clients are added.
    return *clients.back();
}

ChatInstallation &ChatE2eTest::addDevice(const ChatInstallation &account, const QString &deviceName,
                                         ChatInstallation::Keys keys) {
    clients.push_back(std::make_unique<ChatInstallation>(*server, account, deviceName, keys));
    clients.back()->connectLive();
    return *clients.back();
}

std::pair<Identity, Identity> ChatE2eTest::pair(ChatInstallation &a, ChatInstallation &b) {
    return pairInRoulette(*a.identities, *b.identities);
}

void ChatE2eTest::pushToUser(const ChatInstallation &to, const QString &destination, const Json &frame) {
    // Goes through the broker directly and is addressed by account uuid, not by identity id.
    server->broker().sendToUser(to.uuid, destination, frame);
}

bool ChatE2eTest::waitSubscribed(const ChatInstallation &client, const QString &destination, int count) {
    // Subscribers are counted by account uuid, which devices from addDevice() share. To wait for a
    // second device on the same destination, pass a count of 2; with 1, the first device alone
    // would satisfy it.
    return waitFor([&] { return server->broker().subscriberCount(client.uuid, destination) >= count; });
}

} // namespace cv::e2e
