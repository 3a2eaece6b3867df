#pragma once
// The chat half of the identity service: the list of past roulette partners
// and the history of each roulette conversation. A conversation lives in
// three places, and this is the one door to all of them for the chat
// controllers: in memory (decrypted, newest first), in the encrypted message
// store and in the server archive, both under "roulette_<partner identity id>".
//
// The chat list is cached in the scoped preferences so it shows at once after
// a start, and the ids already handed to the archive are remembered so that
// no message is archived twice. Merging the server's history with the local
// ones is the callers' business.
//
// `IdentityService` reaches the caches through `chatHistoryHooks`.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/message_store.h"
#include "data/services/identity/identity_service.h"
#include "data/services/storage/scoped_prefs.h"
#include "domain/models/chat_message.h"
#include "domain/models/chat_partner.h"
#include "util/async.h"
#include "util/date_time.h"

namespace cv {

class ChatListService {
public:
    static constexpr const char *kChatsCacheKey = "cr_chats_cache";
    static constexpr const char *kArchivedIdsKey = "cr_archived_message_ids";

    // Key of a roulette conversation in the message store and the archive.
    static QString conversationKey(const QString &partnerId);

    // Loads the chat list cache and the archived ids of the active account.
    ChatListService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedPrefs> prefs,
                    std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive);
    ~ChatListService();
    ChatListService(const ChatListService &) = delete;
    ChatListService &operator=(const ChatListService &) = delete;

    // The server's chat list; empty on failure (the cache then stays as it was).
    QCoro::Task<QList<ChatPartner>> getChats();
    // The list as last fetched or loaded from the cache.
    const std::optional<QList<ChatPartner>> &cachedChats() const;
    // True when the server deleted the conversation; the local history goes too.
    QCoro::Task<bool> deleteChat(QString partnerId);
    // The server's messages (still encrypted), after `since` when given. Each
    // keeps the envelope of `ownDeviceId`, or of DeviceIdSource's device.
    QCoro::Task<QList<ChatMessage>> getChatHistory(QString partnerId, std::optional<DateTime> since = std::nullopt,
                                                   std::optional<QString> ownDeviceId = std::nullopt);

    // Decrypted histories held in memory by partner identity id.
    const std::map<QString, QList<ChatMessage>> &cachedHistories() const;
    std::optional<QList<ChatMessage>> getCachedChatHistory(const QString &partnerId) const;
    // From memory, else from the message store; none when nothing is stored.
    // A stored message that does not read raises.
    QCoro::Task<std::optional<QList<ChatMessage>>> loadPersistedHistory(QString partnerId);

    // Stores and archives a newly decrypted message. One partner's messages
    // are persisted one at a time in call order; never raises.
    QCoro::Task<void> persistDecryptedMessage(QString partnerId, ChatMessage message);
    // Writes a changed message (edit, reaction, deletion for everyone) to the
    // local history and replaces it in the archive.
    QCoro::Task<void> updateArchivedMessage(QString partnerId, ChatMessage message);
    // Takes the conversation as the caller holds it and starts the saves.
    void updateChatHistoryCache(const QString &partnerId, QList<ChatMessage> messages);
    // Drops messages deleted on the server from a history held in memory.
    QCoro::Task<void> pruneDeletedLocally(QString partnerId, QSet<QString> deletedIds);
    // Drops one message from this device's history; the archive keeps it.
    QCoro::Task<void> removeMessageLocally(QString partnerId, QString messageId);
    // Deletes one message from the archive after a deletion on this device.
    QCoro::Task<void> tombstoneMessage(QString partnerId, QString messageId);

    QCoro::Task<std::optional<ChatMessage>> fetchArchivedLastMessage(QString partnerId);
    QCoro::Task<QList<ChatMessage>> fetchArchivedHistory(QString partnerId);
    QCoro::Task<QSet<QString>> fetchDeletedMessageIds(QString partnerId);

    // Forgets the histories in memory and reads the chat list and the
    // archived ids again from the active account's preferences.
    void reloadDiskCache();
    // Forgets every cache; nothing stored is touched.
    void clearCaches();
    // After the identity is purged: deletes the stored histories of the
    // partners held in memory, one after the other, then forgets them.
    QCoro::Task<void> purgeCachedHistories();

    // Ids already handed to the archive, in the order they were added.
    const QStringList &archivedIds() const;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
    // One chain per partner for persistDecryptedMessage.
    KeyedChains _persistChains;
};

// The hooks through which `IdentityService` purges and clears these caches.
ChatHistoryHooks chatHistoryHooks(std::shared_ptr<ChatListService> chats);

} // namespace cv
