/*
 * Keeps the roulette chat list, the decrypted histories and the ids already archived in memory,
 * and carries changes on to the preferences, the message store and the server archive. A new
 * message passes through persistDecryptedMessage, waits its turn in the partner's chain, is merged
 * by writeIntoHistory and is then uploaded. The caches live in one Shared object that the
 * coroutines hold by shared pointer. Because the active account can change during any wait, the
 * load and merge steps compare the scope token from before the wait with the current one before
 * they touch the caches.
 */
#include "data/services/identity/chat_list_service.h"

#include <QHash>
#include <algorithm>
#include <exception>
#include <vector>

#include "data/services/api/api_url.h"
#include "data/services/api/rest_call.h"
#include "data/services/core/logger.h"
#include "data/services/history/json_object_array.h"
#include "domain/models/device_id_source.h"
#include "util/async.h"
#include "util/chat_markers.h"
#include "util/pending_saves.h"

namespace cv {

// State shared by the service and its running coroutines. Each coroutine that needs it after a
// wait holds its own shared pointer, so the caches and services outlive a ChatListService
// destroyed in the meantime.
struct ChatListService::Shared {
    std::shared_ptr<ApiClient> api;
    std::shared_ptr<ScopedPrefs> prefs;
    std::shared_ptr<MessageStore> store;
    std::shared_ptr<ArchiveService> archive;

    std::map<QString, QList<ChatMessage>> histories;
    // Empty optional means no list is known, which differs from a known list with no partners:
    // writeChatsCache skips the first and writes the second.
    std::optional<QList<ChatPartner>> chats;
    // The list keeps the order of adding and is what gets written out; the set answers lookups
    // without a scan. Both must always hold the same ids, so change them only through the add,
    // remove and clear methods below.
    QStringList archivedIds;
    QSet<QString> archivedIdSet;

    bool isArchived(const QString &id) const { return archivedIdSet.contains(id); }
    void addArchived(const QString &id) {
        if (archivedIdSet.contains(id)) return;
        archivedIdSet.insert(id);
        archivedIds.append(id);
    }
    void removeArchived(const QString &id) {
        // The set tells at once whether the id is known, so the scan through the list runs only
        // when there is something to remove.
        if (!archivedIdSet.remove(id)) return;
        archivedIds.removeAll(id);
    }
    void clearArchived() {
        archivedIds.clear();
        archivedIdSet.clear();
    }

    // Placeholders, temporary ids, empty texts and ids archived before stay
    // out of the archive.
    bool isArchivable(const ChatMessage &message) const {
        // The check against the archived ids makes this answer change over time: once addArchived
        // has run for a message, the same message is no longer archivable.
        return !message.isTemporary() && !message.content.isEmpty() && !isArchived(message.id) &&
               !ChatMarkers::isPlaceholder(message.content);
    }

    // The account whose store, preferences and archive the caches belong to now.
    QString activeScope() const { return prefs->scope()->token(); }

    void writeArchivedIds() const;
    void writeChatsCache() const;
    void loadDiskCache();
};

namespace {

QCoro::Task<void> writePref(std::shared_ptr<ScopedPrefs> prefs, QString key, QString value) {
    // The hold lives in the coroutine's frame, so the write counts as pending until setString has
    // finished, even though callers start this task detached.
    const PendingSaves::Hold saving = PendingSaves::instance().hold();
    co_await prefs->setString(key, std::move(value));
}

// Runs on the worker (see MessageStore::saveWith): a long conversation's
// conversion would stall the UI thread.
std::vector<Json> storeJsonOf(const QList<ChatMessage> &messages) {
    std::vector<Json> out;
    out.reserve(messages.size());
    for (const ChatMessage &message : messages)
        out.push_back(message.toJson());
    return out;
}

ArchiveEntry archiveEntryOf(const ChatMessage &message) { return {message.id, message.toJson(), message.timestamp}; }

// Runs on a worker, like storeJsonOf: a long conversation opened for the
// first time on this device has all its messages to archive.
std::vector<ArchiveEntry> archiveEntriesOf(const QList<ChatMessage> &messages) {
    std::vector<ArchiveEntry> out;
    out.reserve(std::size_t(messages.size()));
    for (const ChatMessage &message : messages)
        out.push_back(archiveEntryOf(message));
    return out;
}

QCoro::Task<void> uploadToArchive(std::shared_ptr<ArchiveService> archive, QString key, QList<ChatMessage> messages) {
    // The list is moved to the worker for conversion, and the upload starts only when all entries
    // are ready.
    std::vector<ArchiveEntry> entries = co_await runInBackground(&archiveEntriesOf, std::move(messages));
    co_await archive->upload(key, std::move(entries));
}

// The query value percent-encoded in full, so the server reads the time as sent.
QUrl withSince(const QUrl &url, const DateTime &since) {
    // The query is appended as text, so the given URL must not have one yet. Colons in the time
    // become %3A, and StrictMode keeps the parser from reinterpreting the encoded text.
    return QUrl::fromEncoded(url.toEncoded() + "?since=" + QUrl::toPercentEncoding(since.toUtc().toIso8601()),
                             QUrl::StrictMode);
}

} // namespace

// The whole list is turned into text before the write is started, so later changes to the ids do
// not affect a write already under way; they need a call of their own.
void ChatListService::Shared::writeArchivedIds() const {
    Json array = Json::array();
    for (const QString &id : archivedIds)
        array.push_back(id);
    startDetached(writePref(prefs, QString::fromLatin1(kArchivedIdsKey), QString::fromUtf8(dumpJson(array))),
                  QStringLiteral("Write of the archived message ids"));
}

void ChatListService::Shared::writeChatsCache() const {
    // Without this check, a cache that was never loaded or has been cleared would replace the
    // stored list with an empty array.
    if (!chats) return;
    Json array = Json::array();
    for (const ChatPartner &entry : *chats)
        array.push_back(entry.toJson());
    startDetached(writePref(prefs, QString::fromLatin1(kChatsCacheKey), QString::fromUtf8(dumpJson(array))),
                  QStringLiteral("Write of the chat list cache"));
}

// Replaces all three caches with what the current preferences hold. The chat list and the archived
// ids are read in separate try blocks, so damage to one does not keep the other from loading.
// Histories are only forgotten here; loadHistory brings them back one by one when asked.
void ChatListService::Shared::loadDiskCache() {
    histories.clear();
    chats.reset();
    // A damaged value is left for the next successful write to replace.
    try {
        if (const auto text = prefs->getString(QString::fromLatin1(kChatsCacheKey))) {
            const Json array = parseJson(text->toUtf8());
            if (!array.is_array()) throw JsonTypeError("Chat list cache: not an array");
            // Entries are collected aside, so one bad entry leaves the chat list unset instead of
            // half filled.
            QList<ChatPartner> loaded;
            for (const Json &item : array) {
                if (!item.is_object()) throw JsonTypeError("Chat list cache: an entry is not an object");
                loaded.append(ChatPartner::fromJson(item));
            }
            chats = std::move(loaded);
        }
    } catch (...) {
        Logger::error(QStringLiteral("Chat list cache not read; the list is fetched again"), currentExceptionText());
    }
    clearArchived();
    try {
        if (const auto text = prefs->getString(QString::fromLatin1(kArchivedIdsKey))) {
            const Json array = parseJson(text->toUtf8());
            if (!array.is_array()) throw JsonTypeError("Archived ids: not an array");
            // addArchived drops repeats: a stored ["a", "b", "a"] loads as a, b.
            for (const Json &item : array)
                addArchived(item.is_string() ? toQt(item.get<std::string>()) : json::scalarText(item));
        }
    } catch (...) {
        Logger::error(QStringLiteral("Archived message ids not read"), currentExceptionText());
    }
}

QString ChatListService::conversationKey(const QString &partnerId) { return QStringLiteral("roulette_") + partnerId; }

ChatListService::ChatListService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedPrefs> prefs,
                                 std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive)
    : _shared(std::make_shared<Shared>()) {
    _shared->api = std::move(api);
    _shared->prefs = std::move(prefs);
    _shared->store = std::move(store);
    _shared->archive = std::move(archive);
    // Must come last, because it reads through the preferences assigned above.
    _shared->loadDiskCache();
}

ChatListService::~ChatListService() = default;

// This and the next two accessors return references into the live caches, whose content changes
// with later calls. Copy the value if it has to stay the same across a wait.
const std::optional<QList<ChatPartner>> &ChatListService::cachedChats() const { return _shared->chats; }

const std::map<QString, QList<ChatMessage>> &ChatListService::cachedHistories() const { return _shared->histories; }

const QStringList &ChatListService::archivedIds() const { return _shared->archivedIds; }

// Looks in memory only and returns a copy. Nothing means the history is not loaded, not that the
// conversation is empty; loadPersistedHistory also asks the store.
std::optional<QList<ChatMessage>> ChatListService::getCachedChatHistory(const QString &partnerId) const {
    const auto it = _shared->histories.find(partnerId);
    if (it == _shared->histories.end()) return std::nullopt;
    return it->second;
}

QCoro::Task<QList<ChatPartner>> ChatListService::getChats() {
    auto shared = _shared;
    const auto chats = co_await fetchList<ChatPartner>(
        *shared->api, apiUrl(ApiEndpoint::rouletteChats), {QStringLiteral("getChats")},
        objectItem<ChatPartner>([](const Json &item) { return ChatPartner::fromJson(item); }));
    // A failed fetch leaves both the memory and the stored list alone. A successful but empty
    // answer goes on and replaces them.
    if (!chats) co_return QList<ChatPartner>{};
    shared->chats = chats;
    shared->writeChatsCache();
    co_return *chats;
}

// The server goes first: unless it answers 204, nothing local is touched. After that the partner
// leaves the chat list and the memory, and the stored file is removed last. False is also the
// answer when a local step raises after the server has already deleted the conversation.
QCoro::Task<bool> ChatListService::deleteChat(QString partnerId) {
    auto shared = _shared;
    if (!co_await sendExpecting(*shared->api, restRequest("DELETE", apiUrl(ApiEndpoint::rouletteDeleteChat, partnerId)),
                                {QStringLiteral("deleteChat"), {204}}))
        co_return false;
    try {
        if (shared->chats) {
            // The partner's id is optional, so the comparison wraps partnerId; an entry without an
            // id never matches and stays.
            shared->chats->removeIf(
                [&partnerId](const ChatPartner &entry) { return entry.partner.id == std::optional(partnerId); });
        }
        shared->histories.erase(partnerId);
        shared->writeChatsCache();
        co_await shared->store->remove(conversationKey(partnerId));
        co_return true;
    } catch (...) {
        Logger::error(QStringLiteral("deleteChat: local copy of ") + partnerId + QStringLiteral(" not removed"),
                      currentExceptionText());
        co_return false;
    }
}

QCoro::Task<QList<ChatMessage>> ChatListService::getChatHistory(QString partnerId, std::optional<DateTime> since,
                                                                std::optional<QString> ownDeviceId) {
    auto shared = _shared;
    // Settled once before the request and captured by value, so every message of the answer is
    // read for the same device.
    if (!ownDeviceId) ownDeviceId = DeviceIdSource::current();
    QUrl url = apiUrl(ApiEndpoint::rouletteChatHistory, partnerId, QStringLiteral("/messages"));
    if (since) url = withSince(url, *since);
    const auto messages = co_await fetchList<ChatMessage>(
        *shared->api, url, {QStringLiteral("getChatHistory"), {200}, ClientErrors::answerDefault, {404}, partnerId},
        objectItem<ChatMessage>([ownDeviceId](const Json &item) { return ChatMessage::fromJson(item, ownDeviceId); }));
    // A failed fetch gives an empty list here, so the caller cannot tell it from a conversation
    // without new messages.
    co_return messages.value_or(QList<ChatMessage>{});
}

namespace {

// A stored conversation turned into messages on the threads that parse it
// (several at once for long lists), so the UI thread only gets the finished
// list. A message that cannot be read fails the whole load, as it always has:
// the first such message (in stored order) raises on the caller's thread.
class StoredMessages {
public:
    // parseEach first reports the number of elements, which sizes both containers, and then hands
    // over each element with its index. Nothing may resize them after that, since the parsing
    // threads write straight into the slots.
    void readFrom(const QByteArray &listText) {
        json_object_array::parseEach(
            listText,
            [this](std::size_t count) {
                _messages.resize(qsizetype(count));
                // data() detaches the list once, here. Indexing the QList itself from several
                // threads would repeat that detach check on shared state with each write.
                _slots = _messages.data();
                _failures.resize(count);
            },
            [this](std::size_t index, Json &&element) {
                try {
                    _slots[index] = ChatMessage::fromStoreJson(element);
                } catch (...) {
                    // An error is kept under its own index instead of leaving the parsing thread,
                    // so threads do not compete for one error slot.
                    _failures[index] = std::current_exception();
                }
            });
    }

    // The messages in stored order; raises the first unreadable entry's error.
    QList<ChatMessage> take() {
        // The scan in index order makes the outcome independent of thread timing: if entries 2 and
        // 5 failed, the error of entry 2 is raised, whichever failed first.
        for (const std::exception_ptr &failure : _failures)
            if (failure) std::rethrow_exception(failure);
        // The list is moved out next, so the pointer into its buffer must not be used again. Call
        // take once, after readFrom has finished.
        _slots = nullptr;
        return std::move(_messages);
    }

private:
    // Filled in place by several threads at once, each index by one of them.
    QList<ChatMessage> _messages;
    ChatMessage *_slots = nullptr;
    std::vector<std::exception_ptr> _failures;
};

QCoro::Task<std::optional<QList<ChatMessage>>> loadHistory(std::shared_ptr<ChatListService::Shared> shared,
                                                           QString partnerId) {
    const QString prefix = QStringLiteral("loadPersistedHistory(") + partnerId + QStringLiteral("): ");
    if (const auto it = shared->histories.find(partnerId); it != shared->histories.end()) {
        Logger::debug(prefix + QStringLiteral("served from in-memory cache (") + QString::number(it->second.size()) +
                      QStringLiteral(" messages)"));
        co_return QList<ChatMessage>(it->second);
    }
    // Remembered before the wait, so the account that asked can be compared with the account
    // active when the load is done.
    const QString scope = shared->activeScope();
    // Shared with the callback that runs on the worker, so the object stays alive as long as
    // either side needs it.
    auto read = std::make_shared<StoredMessages>();
    const bool loaded = co_await shared->store->loadWith(
        ChatListService::conversationKey(partnerId), [read](const QByteArray &listText) { read->readFrom(listText); });
    if (!loaded) {
        Logger::debug(prefix + QStringLiteral("nothing persisted yet (see MessageStore log above for the reason)"));
        co_return std::nullopt;
    }
    // Raises for a single unreadable message, before the memory cache is touched. Text that cannot
    // be parsed at all has already ended above, with loaded being false.
    QList<ChatMessage> messages = read->take();
    Logger::debug(prefix + QStringLiteral("loaded ") + QString::number(messages.size()) +
                  QStringLiteral(" messages from disk store"));
    // Not kept when another account became active while it loaded.
    if (scope == shared->activeScope()) shared->histories[partnerId] = messages;
    co_return messages;
}

// Puts the message into the partner's history (in place of an equal id, else
// at the end), newest first, and saves the history. The history is keyed by
// message id: an id held twice (a conversation saved with a repeated message)
// keeps its first place and its last copy. The id joins the archived ids: it is
// about to be handed to the archive.
//
// The write belongs to the account active when it starts: after a switch it
// is dropped (answering false), so that no account's conversation lands in
// another's memory, message store or archived ids.
QCoro::Task<bool> writeIntoHistory(std::shared_ptr<ChatListService::Shared> shared, QString partnerId,
                                   ChatMessage message) {
    const QString scope = shared->activeScope();
    const auto loaded = co_await loadHistory(shared, partnerId);
    // The load may have waited long enough for an account switch. Nothing suspends between this
    // check and the assignment to histories below, so the result still holds there.
    if (scope != shared->activeScope()) co_return false;
    QList<ChatMessage> history;
    QHash<QString, qsizetype> placeOf;
    // Works on the unsorted list and remembers where each id went. With a, b and a newer copy of a
    // stored, then an edited b put in, the list becomes the newer a followed by the edited b. The
    // places are no longer valid after the sort.
    auto put = [&history, &placeOf](const ChatMessage &entry) {
        const auto place = placeOf.constFind(entry.id);
        if (place != placeOf.constEnd()) {
            history[*place] = entry;
            return;
        }
        placeOf.insert(entry.id, history.size());
        history.append(entry);
    };
    for (const ChatMessage &entry : loaded.value_or(QList<ChatMessage>{}))
        put(entry);
    put(message);
    // Messages with equal times keep their relative order, so a new message lands behind the
    // stored ones that carry the same time.
    std::stable_sort(history.begin(), history.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp > b.timestamp; });
    shared->histories[partnerId] = history;
    // The callback owns its copy of the history, so changes to the cache during the save do not
    // reach the worker. A failed save is logged by the store and does not raise, so the steps
    // below still run.
    co_await shared->store->saveWith(ChatListService::conversationKey(partnerId),
                                     [history] { return storeJsonOf(history); });
    // Checked again because the save waited too: the archived ids may belong to another account by
    // now and must not receive this id.
    if (scope != shared->activeScope()) co_return false;
    shared->addArchived(message.id);
    shared->writeArchivedIds();
    co_return true;
}

void logDroppedAfterSwitch(const QString &partnerId) {
    Logger::debug(QStringLiteral("Message of ") + partnerId +
                  QStringLiteral(" not persisted: the account changed meanwhile"));
}

// Never raises: a failure is logged and the partner's chain goes on.
QCoro::Task<void> persistSteps(std::shared_ptr<ChatListService::Shared> shared, QString partnerId,
                               ChatMessage message) {
    try {
        // Tested inside the partner's chain, not before queueing. When the same message is queued
        // twice, the second run finds the id added by the first and stops here.
        if (!shared->isArchivable(message)) co_return;
        if (!co_await writeIntoHistory(shared, partnerId, message)) {
            logDroppedAfterSwitch(partnerId);
            co_return;
        }
        // Reached only after the local write, with the id already marked, so a later
        // updateChatHistoryCache does not upload the message a second time.
        co_await shared->archive->upload(ChatListService::conversationKey(partnerId), {archiveEntryOf(message)});
    } catch (...) {
        Logger::error(QStringLiteral("persistDecryptedMessage failed for ") + partnerId, currentExceptionText());
    }
}

} // namespace

QCoro::Task<std::optional<QList<ChatMessage>>> ChatListService::loadPersistedHistory(QString partnerId) {
    return loadHistory(_shared, std::move(partnerId));
}

QCoro::Task<void> ChatListService::persistDecryptedMessage(QString partnerId, ChatMessage message) {
    // Counted as a save in flight until it ends, so quitting waits for it.
    const PendingSaves::Hold saving = PendingSaves::instance().hold();
    auto shared = _shared;
    // The steps capture copies, because they may start only after earlier messages of this partner
    // are done. persistSteps takes its arguments by value as well, so it does not depend on the
    // lambda once started.
    std::function<QCoro::Task<void>()> steps = [shared, partnerId, message] {
        return persistSteps(shared, partnerId, message);
    };
    // The partner id is the chain's key. Two messages of one partner would otherwise both load the
    // same old history, and the later save would lose the other message.
    co_await _persistChains.run<void>(partnerId, std::move(steps));
}

// Skips the isArchivable test on purpose of the change: an edited message usually has its id among
// the archived ones and would be turned away there. It does not use the partner's chain, and
// errors such as an unreadable stored message reach the caller.
QCoro::Task<void> ChatListService::updateArchivedMessage(QString partnerId, ChatMessage message) {
    auto shared = _shared;
    if (!co_await writeIntoHistory(shared, partnerId, message)) {
        logDroppedAfterSwitch(partnerId);
        co_return;
    }
    co_await shared->archive->update(conversationKey(partnerId), archiveEntryOf(message));
}

void ChatListService::updateChatHistoryCache(const QString &partnerId, QList<ChatMessage> messages) {
    const QString key = conversationKey(partnerId);
    // Replaces the history as a whole and keeps the caller's order; unlike writeIntoHistory,
    // nothing is merged or sorted here.
    _shared->histories[partnerId] = messages;
    startDetached(_shared->store->saveWith(key, [messages] { return storeJsonOf(messages); }),
                  QStringLiteral("Save of ") + key);
    // Chosen here, so a save that follows at once does not upload them again.
    QList<ChatMessage> archivable;
    // Marking each id inside the loop also covers repeats within the list: of two messages with
    // one id, only the first archivable one is uploaded. Given a temporary message, an archived
    // one and a new one with text, only the new one is picked.
    for (const ChatMessage &message : messages) {
        if (!_shared->isArchivable(message)) continue;
        archivable.append(message);
        _shared->addArchived(message.id);
    }
    if (archivable.isEmpty()) return;
    _shared->writeArchivedIds();
    PendingSaves::instance().track(uploadToArchive(_shared->archive, key, std::move(archivable)),
                                   QStringLiteral("Archive upload of ") + key);
}

QCoro::Task<void> ChatListService::pruneDeletedLocally(QString partnerId, QSet<QString> deletedIds) {
    auto shared = _shared;
    if (deletedIds.isEmpty()) co_return;
    // Only a history in memory is pruned. Without one, the stored file stays as it is, even if it
    // holds some of these ids.
    const auto it = shared->histories.find(partnerId);
    if (it == shared->histories.end()) co_return;
    QList<ChatMessage> kept = it->second;
    const qsizetype dropped =
        kept.removeIf([&deletedIds](const ChatMessage &message) { return deletedIds.contains(message.id); });
    // Nothing matched, so the file need not be written again.
    if (dropped == 0) co_return;
    // Memory and store get the same list. The ids stay marked as archived, so
    // persistDecryptedMessage turns such a message away if it comes in again.
    shared->histories[partnerId] = kept;
    co_await shared->store->saveWith(conversationKey(partnerId), [kept] { return storeJsonOf(kept); });
}

QCoro::Task<void> ChatListService::removeMessageLocally(QString partnerId, QString messageId) {
    auto shared = _shared;
    // With the id forgotten, isArchivable can accept this message again if it is handed in later.
    shared->removeArchived(messageId);
    shared->writeArchivedIds();
    if (const auto it = shared->histories.find(partnerId); it != shared->histories.end())
        it->second.removeIf([&messageId](const ChatMessage &message) { return message.id == messageId; });
    const QString key = conversationKey(partnerId);
    // The file is read even when memory holds the history, since the conversation may never have
    // been loaded. Working on the raw JSON leaves the other entries unchanged and needs no
    // conversion to messages.
    const std::optional<std::vector<Json>> stored = co_await shared->store->load(key);
    if (!stored || stored->empty()) co_return;
    std::vector<Json> kept;
    // Entries that are not objects or carry another id are kept: of the ids 1, 2 and 3, removing 2
    // writes 1 and 3. An unknown id writes the same list back.
    for (const Json &object : *stored)
        if (!object.is_object() || json::idText(object, "id") != std::optional(messageId)) kept.push_back(object);
    co_await shared->store->save(key, std::move(kept));
}

QCoro::Task<void> ChatListService::tombstoneMessage(QString partnerId, QString messageId) {
    auto shared = _shared;
    // The local mark goes first and is not restored if the archive call fails.
    shared->removeArchived(messageId);
    shared->writeArchivedIds();
    co_await shared->archive->tombstone(conversationKey(partnerId), messageId);
}

QCoro::Task<std::optional<ChatMessage>> ChatListService::fetchArchivedLastMessage(QString partnerId) {
    auto shared = _shared;
    const std::vector<Json> newest = co_await shared->archive->fetch(conversationKey(partnerId), std::nullopt, 1);
    // An archive without entries gives nothing, while an entry that cannot be read raises to the
    // caller.
    if (newest.empty()) co_return std::nullopt;
    co_return ChatMessage::fromStoreJson(newest.front());
}

QCoro::Task<QList<ChatMessage>> ChatListService::fetchArchivedHistory(QString partnerId) {
    auto shared = _shared;
    const std::vector<Json> all = co_await shared->archive->fetchAll(conversationKey(partnerId));
    QList<ChatMessage> messages;
    messages.reserve(qsizetype(all.size()));
    // One unreadable entry fails the whole fetch, so the caller never gets a list with silent
    // gaps. The result goes into neither the memory cache nor the message store.
    for (const Json &object : all)
        messages.append(ChatMessage::fromStoreJson(object));
    co_return messages;
}

// Only asks the archive; to drop these messages from a loaded history, the set has to be passed to
// pruneDeletedLocally.
QCoro::Task<QSet<QString>> ChatListService::fetchDeletedMessageIds(QString partnerId) {
    auto shared = _shared;
    co_return co_await shared->archive->fetchDeletedIds(conversationKey(partnerId));
}

void ChatListService::reloadDiskCache() { _shared->loadDiskCache(); }

void ChatListService::clearCaches() {
    _shared->histories.clear();
    // Leaves the list unset, not empty, so a following writeChatsCache writes nothing over the
    // stored one.
    _shared->chats.reset();
    _shared->clearArchived();
}

QCoro::Task<void> ChatListService::purgeCachedHistories() {
    auto shared = _shared;
    // The keys are copied first, because other calls can change the map while a removal is
    // awaited, which could invalidate an iterator into it.
    QStringList partners;
    for (const auto &[partnerId, history] : shared->histories)
        partners.append(partnerId);
    for (const QString &partnerId : partners)
        co_await shared->store->remove(conversationKey(partnerId));
    // Memory is cleared last, as its keys are the only record here of which files to delete.
    // Calling clearCaches before this method would leave it nothing to remove.
    shared->histories.clear();
}

ChatHistoryHooks chatHistoryHooks(std::shared_ptr<ChatListService> chats) {
    ChatHistoryHooks hooks;
    // Each hook captures the shared pointer, so the service stays alive as long as the hooks do.
    hooks.purgeCachedHistories = [chats]() { return chats->purgeCachedHistories(); };
    hooks.clearCaches = [chats]() { chats->clearCaches(); };
    return hooks;
}

} // namespace cv
