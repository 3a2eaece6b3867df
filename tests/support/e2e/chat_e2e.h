#pragma once
// End-to-end fixture for chat controllers on the local backend
// (local_backend_test.h): each ChatInstallation is one installation of the
// program signed in to one account, with every service a chat controller
// needs built for it alone (secure store, device id, REST client, encryption,
// live connection, identity, message store, archive, chat histories). Several
// clients, and several devices of one account, share one process and talk
// through the backend exactly as separate machines would.

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "core/backend_server.h"
#include "domain/models/identity.h"
#include "support/e2e/local_backend_test.h"
#include "ui/chat/private_chat_services.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/roulette/roulette_services.h"
#include "util/json.h"

namespace cv {
class ApiClient;
class ArchiveService;
class ChatListService;
class ChatMediaService;
class DeviceIdentity;
class EncryptionService;
class IdentityService;
class MessageStore;
class PresenceService;
class PreferencesStore;
class ScopedPrefs;
class ScopedSecureStorage;
class StorageScope;
class WebSocketService;
namespace platform {
class MemorySecureStorage;
}
namespace crypto {
class KeyBackup;
}
} // namespace cv

namespace cv::e2e {

class ChatInstallation {
public:
    // A new account `name` with a permanent identity (nickname `nickname`,
    // else `name`), signed in, keys made and registered for this installation.
    ChatInstallation(backend::BackendServer &server, const QString &name, const QString &nickname = QString());
    // Where a further installation's keys come from: new ones of its own, or
    // the account's key backup (kept in memory, written by the first
    // installation's key set-up as it writes the cloud drive) restored at key
    // set-up: the same identity and database key, so it reads the archive.
    enum class Keys { own, restoredFromBackup };
    // A further installation of `account`'s account (another device).
    ChatInstallation(backend::BackendServer &server, const ChatInstallation &account, const QString &deviceName,
                     Keys keys = Keys::own);
    ~ChatInstallation();
    ChatInstallation(const ChatInstallation &) = delete;
    ChatInstallation &operator=(const ChatInstallation &) = delete;

    chat::ChatServices services() const;
    // services() with this installation's presence.
    chat::PrivateChatServices privateChatServices() const;
    chat::RouletteServices rouletteServices() const;

    // Opens the live connection and waits until the broker has the session.
    void connectLive();
    // Ends it (the application's disconnect) and waits until the broker let go.
    void disconnectLive();
    // Waits until every subscription the live connection has made so far is
    // in place at the broker (a frame sent to the account after that reaches
    // its listeners).
    void awaitSubscriptions();
    // A text to `partner` as the program sends it (one envelope per device of
    // the partner's account), and any frame, both without a controller.
    void sendText(const Identity &partner, const QString &text);
    void sendFrame(const Identity &partner, const Json &frame);
    // The program ends and starts again over the same secure store, stored
    // files and preferences: every service is new, nothing kept in memory.
    void restart();

    // The installation's secure store (hold() it to keep crypto waiting).
    platform::MemorySecureStorage &secureStorage() const;
    // The account scope the stores resolve their folders by; an account
    // switch changes its token.
    StorageScope &storageScope() const { return *_scope; }
    const Identity &identity() const { return _identity; }
    QString identityId() const { return _identity.id.value_or(QString()); }
    QString deviceId() const { return _deviceId; }

    backend::BackendServer &server;
    QString name;
    QString uuid;
    QString accessToken;

    std::shared_ptr<ApiClient> api;
    std::shared_ptr<DeviceIdentity> device;
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ArchiveService> archive;
    std::shared_ptr<ChatListService> chats;
    std::shared_ptr<IdentityService> identities;
    std::shared_ptr<ChatMediaService> media;
    std::shared_ptr<PresenceService> presence;
    // The sends in flight of this run, shared by its chats.
    std::shared_ptr<chat::PendingSends> pendingSends;

private:
    void _build();
    void _teardown();

    QTemporaryDir _folder;
    std::shared_ptr<platform::MemorySecureStorage> _secure;
    std::shared_ptr<crypto::KeyBackup> _keyBackup;
    std::shared_ptr<StorageScope> _scope;
    std::shared_ptr<ScopedSecureStorage> _storage;
    std::shared_ptr<PreferencesStore> _preferences;
    std::shared_ptr<ScopedPrefs> _prefs;
    Identity _identity;
    QString _deviceId;
};

class ChatE2eTest : public LocalBackendTest {
protected:
    void TearDown() override;

    // A new account with identity `name` (nickname `nickname`, else `name`), connected.
    ChatInstallation &addClient(const QString &name, const QString &nickname = QString());
    // Another installation of `account`'s account, connected.
    ChatInstallation &addDevice(const ChatInstallation &account, const QString &deviceName,
                                ChatInstallation::Keys keys = ChatInstallation::Keys::own);
    // pairInRoulette() of the two installations' identities.
    std::pair<Identity, Identity> pair(ChatInstallation &a, ChatInstallation &b);
    // Pushes a frame to every live session of an account, as if the server
    // sent it (forged or unknown frames).
    void pushToUser(const ChatInstallation &to, const QString &destination, const Json &frame);
    // Waits until `count` live sessions of the account have subscribed `destination`.
    bool waitSubscribed(const ChatInstallation &client, const QString &destination, int count = 1);

    std::vector<std::unique_ptr<ChatInstallation>> clients;
};

} // namespace cv::e2e
