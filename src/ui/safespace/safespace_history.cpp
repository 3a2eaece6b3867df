/*
 * Keeps each conversation as a list in the local message store, beside a small state list with the
 * removed ids and the mark of what was received, and copies messages to an archive when there is
 * one. The public calls on stored data pass their work to `_chains` under the conversation's key;
 * the private coroutines behind them read, change and save. Those that write check after their
 * waits that this object and the account are still the ones they began with. Incoming copies meet
 * stored ones in `reconcile`, where a deletion is final and readable text is not lost. Archive
 * calls bypass the chains and do nothing without an archive.
 */
#include "ui/safespace/safespace_history.h"

#include <QStringList>
#include <algorithm>
#include <variant>
#include <vector>

#include "data/services/core/logger.h"
#include "data/services/history/archive_entry.h"
#include "data/services/history/archive_service.h"
#include "data/services/history/json_object_array.h"
#include "data/services/history/message_store.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {

std::vector<Json> storeForm(const QList<SafeSpaceMessage> &messages) {
    std::vector<Json> out;
    out.reserve(std::size_t(messages.size()));
    for (const SafeSpaceMessage &message : messages)
        out.push_back(message.toStoreJson());
    return out;
}

// The body is the store form, so `fetchArchived` can read it back with the same `fromStoreJson`.
ArchiveEntry entryOf(const SafeSpaceMessage &message) {
    return ArchiveEntry{message.id, message.toStoreJson(), message.timestamp};
}

// A stored list read into records on the worker threads that parse it:
// each entry holds the record or why the entry could not be read.
struct ReadList {
    // Sized once before parsing, so each callback fills only the slot of its own index and needs
    // no lock.
    std::vector<std::variant<SafeSpaceMessage, QString>> entries;
    QList<SafeSpaceMessage> records;
    QStringList skipped;
};

// Works in two passes: the callbacks fill the slots, then one loop moves them out in list order.
// Keeping that order matters because the sort at the end leaves messages of the same instant as it
// finds them.
void readStoreList(const QByteArray &listText, ReadList &out) {
    json_object_array::parseEach(
        listText, [&out](std::size_t count) { out.entries.resize(count); },
        [&out](std::size_t index, Json &&element) {
            try {
                // One broken entry must not cost the whole list: the exception ends here and its
                // text takes the record's slot.
                out.entries[index] = SafeSpaceMessage::fromStoreJson(element);
            } catch (...) {
                out.entries[index] = currentExceptionText();
            }
        });
    out.records.reserve(qsizetype(out.entries.size()));
    for (auto &entry : out.entries) {
        if (auto *record = std::get_if<SafeSpaceMessage>(&entry))
            out.records.append(std::move(*record));
        else
            out.skipped.append(std::get<QString>(entry));
    }
    out.entries.clear();
    SafespaceHistory::sortNewestFirst(out.records);
}

// A tombstone is not readable either, because its text is empty.
bool readable(const SafeSpaceMessage &message) {
    return !message.encrypted && !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

// `known` holds a later edit than `incoming` (a copy read or fetched before it).
bool editedLater(const SafeSpaceMessage &known, const SafeSpaceMessage &incoming) {
    // An incoming copy without an edit time counts as older, and a tie goes to the incoming one.
    // With a known edit at 10:05, an incoming 10:03 or none gives true, an incoming 10:05 gives
    // false.
    return known.editedAt && (!incoming.editedAt || *incoming.editedAt < *known.editedAt);
}

bool isTemporary(const QString &id) { return ChatMessage::isTemporaryId(id); }

// The newest instant the server stamped among `messages` (temporary ones carry this device's clock).
std::optional<DateTime> newestFromServer(const QList<SafeSpaceMessage> &messages) {
    // Stays empty when the list is empty or holds only temporary ids.
    std::optional<DateTime> newest;
    for (const SafeSpaceMessage &message : messages)
        if (!isTemporary(message.id) && (!newest || message.timestamp > *newest)) newest = message.timestamp;
    return newest;
}

} // namespace

SafespaceHistory::SafespaceHistory(std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive)
    : _store(std::move(store)), _archive(std::move(archive)) {}

// Expires the tokens held by running coroutines, so one that resumes later leaves at its `alive()`
// check before it touches a member.
SafespaceHistory::~SafespaceHistory() { _lifetime.expire(); }

// Names the conversation in the store, the chains and the archive alike; with another prefix, what
// is already stored would no longer be found.
QString SafespaceHistory::conversationKey(const QString &partnerUuid) {
    return QStringLiteral("safespace_") + partnerUuid;
}

SafespaceHistory::Account SafespaceHistory::accountNow() const {
    if (!_accountSource) return std::nullopt;
    return _accountSource();
}

// Chooses between two copies of one message. The order of the tests matters: a deletion on either
// side wins first, so a late copy cannot bring the text back; then a changed type takes the
// incoming copy whole; only after that is text compared.
SafeSpaceMessage SafespaceHistory::reconcile(const SafeSpaceMessage &known, const SafeSpaceMessage &incoming) {
    if (known.deletedForAll) return known;
    if (incoming.deletedForAll) return tombstoneOf(incoming);
    if (known.messageType != incoming.messageType) return incoming;
    // The first case is a copy that comes without readable text although the text is known here,
    // the second a copy older than a known edit. Known "hi there" edited at 10:05 and incoming
    // "hi" without an edit give the incoming record, its reactions included, with the text "hi
    // there" and the edit time 10:05.
    const bool keepText = readable(known) && !readable(incoming);
    const bool keepEdit = readable(known) && editedLater(known, incoming);
    if (keepText || keepEdit) {
        SafeSpaceMessage kept = incoming;
        kept.content = known.content;
        // The file key goes with the content it was stored with, so both come from the same copy.
        kept.fileKey = known.fileKey;
        kept.encrypted = false;
        if (keepEdit) kept.editedAt = known.editedAt;
        return kept;
    }
    return incoming;
}

// Id and timestamp stay as they were, so the tombstone keeps the message's place in the list.
SafeSpaceMessage SafespaceHistory::tombstoneOf(const SafeSpaceMessage &message) {
    return message.copyWith(
        {.content = QString(), .deletedForAll = true, .encrypted = false, .reactions = QList<MessageReaction>()});
}

void SafespaceHistory::sortNewestFirst(QList<SafeSpaceMessage> &messages) {
    // Must stay a strict comparison, as the sort requires. Equal timestamps therefore count as in
    // order, and the stable sort does not swap them.
    const auto newer = [](const SafeSpaceMessage &a, const SafeSpaceMessage &b) { return a.timestamp > b.timestamp; };
    // Stored lists are kept in this order: checking is far cheaper than moving
    // thousands of records through the sort's buffer.
    if (std::is_sorted(messages.cbegin(), messages.cend(), newer)) return;
    std::stable_sort(messages.begin(), messages.end(), newer);
}

QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::load(QString partnerUuid) {
    const QString key = conversationKey(partnerUuid);
    co_return co_await _chains.run<QList<SafeSpaceMessage>>(
        key, _lifetime.guard([this, partnerUuid] { return _loadNow(partnerUuid); }));
}

// Runs under the conversation's key and not the state list's own store key, so it shares a chain
// with the merges and purges that write both lists.
QCoro::Task<SafespaceLocalState> SafespaceHistory::localState(QString partnerUuid) {
    const QString key = conversationKey(partnerUuid);
    co_return co_await _chains.run<SafespaceLocalState>(
        key, _lifetime.guard([this, partnerUuid] { return _readState(partnerUuid); }));
}

// Arguments are taken and captured by value because the work may run after the caller's own
// objects are gone.
QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::merge(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                             QSet<QString> removedIds, Account account) {
    const QString key = conversationKey(partnerUuid);
    // Settled before the work enters the chain and carried along, so the checks inside compare
    // with the account of this call and not with one that signed in while it waited.
    account = _resolve(std::move(account));
    co_return co_await _chains.run<QList<SafeSpaceMessage>>(
        key, _lifetime.guard([this, partnerUuid, messages, removedIds, account] {
            return _mergeNow(partnerUuid, messages, removedIds, account);
        }));
}

QCoro::Task<void> SafespaceHistory::markReceivedUpTo(QString partnerUuid, DateTime upTo, Account account) {
    const QString key = conversationKey(partnerUuid);
    account = _resolve(std::move(account));
    co_await _chains.run<void>(
        key, _lifetime.guard([this, partnerUuid, upTo, account] { return _markNow(partnerUuid, upTo, account); }));
}

// None means there is no instant to start from. A mark that is set but empty gives none as well:
// the held messages are then not consulted, since they may have arrived after a gap.
std::optional<DateTime> SafespaceHistory::fetchSince(const SafespaceLocalState &state,
                                                     const QList<SafeSpaceMessage> &held) {
    // Without a mark (a conversation stored before it was kept) the newest
    // message held is the best guess there is.
    const std::optional<DateTime> upTo = state.hasMark ? state.receivedUpTo : newestFromServer(held);
    // The server answers strictly later messages: one of the same instant
    // that came after the last fetch must not fall between two fetches.
    if (!upTo) return std::nullopt;
    // With a mark at 12:00:00.500 the fetch asks for what is later than 12:00:00.499, so messages
    // stamped .500 come again; `merge` finds them by id and adds no second copy.
    return upTo->addMs(-1);
}

// Answers the ids dropped from the local store. Without `before` the messages and the state list
// both go; with it only older messages go and the state list stays. The archive is not touched,
// see `purgeArchive`.
QCoro::Task<QSet<QString>> SafespaceHistory::purge(QString partnerUuid, std::optional<DateTime> before,
                                                   Account account) {
    const QString key = conversationKey(partnerUuid);
    account = _resolve(std::move(account));
    co_return co_await _chains.run<QSet<QString>>(
        key, _lifetime.guard([this, partnerUuid, before, account] { return _purgeNow(partnerUuid, before, account); }));
}

// `change` gets a copy of the stored message and answers the new one, or none to leave it. The
// result is none whenever nothing was saved: unknown id, message already deleted, change declined,
// or account or owner gone.
QCoro::Task<std::optional<SafeSpaceMessage>> SafespaceHistory::applyChange(QString partnerUuid, QString messageId,
                                                                           MessageChange change, Account account) {
    const QString key = conversationKey(partnerUuid);
    account = _resolve(std::move(account));
    co_return co_await _chains.run<std::optional<SafeSpaceMessage>>(
        key, _lifetime.guard([this, partnerUuid, messageId, change, account] {
            return _changeNow(partnerUuid, messageId, change, account);
        }));
}

namespace {
// `applyChange` awaits its change, so the plain `tombstoneOf` needs this coroutine around it.
QCoro::Task<std::optional<SafeSpaceMessage>> tombstoneChange(SafeSpaceMessage message) {
    co_return SafespaceHistory::tombstoneOf(message);
}
} // namespace

// Deleting the same message twice is harmless: the second call finds a tombstone, writes nothing
// and answers none.
QCoro::Task<std::optional<SafeSpaceMessage>> SafespaceHistory::applyDeletion(QString partnerUuid, QString messageId,
                                                                             Account account) {
    co_return co_await applyChange(std::move(partnerUuid), std::move(messageId), &tombstoneChange,
                                   _resolve(std::move(account)));
}

QCoro::Task<std::optional<SafeSpaceMessage>> SafespaceHistory::_changeNow(QString partnerUuid, QString messageId,
                                                                          MessageChange change, Account account) {
    const QString key = conversationKey(partnerUuid);
    const LifetimeToken lifetime = _lifetime.token();
    if (!_stillFor(account)) co_return std::nullopt;
    QList<SafeSpaceMessage> list = co_await _read(key);
    // `alive()` has to stand first: `_stillFor` is a member call and must not run once the object
    // is gone.
    if (!lifetime.alive() || !_stillFor(account)) co_return std::nullopt;
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&messageId](const SafeSpaceMessage &message) { return message.id == messageId; });
    if (found == list.end() || found->deletedForAll) co_return std::nullopt;
    // The list belongs to this coroutine alone, so the index still names the same message after
    // the wait below.
    const qsizetype index = found - list.begin();
    const std::optional<SafeSpaceMessage> changed = co_await change(list[index]);
    // Checked again because `change` may itself wait; a list read for one account must not be
    // saved after a switch to another.
    if (!lifetime.alive() || !_stillFor(account) || !changed) co_return std::nullopt;
    list[index] = *changed;
    co_await _store->save(key, storeForm(list));
    co_return changed;
}

// The records are built (and the JSON freed) on the threads that parse the
// list, and sorted there too; only the finished list comes back.
QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::_read(QString key) {
    // The callback holds a share of the buffer, so the buffer stays valid while the list is parsed
    // even if this coroutine goes away.
    auto read = std::make_shared<ReadList>();
    const bool loaded =
        co_await _store->loadWith(key, [read](const QByteArray &listText) { readStoreList(listText, *read); });
    if (!loaded) co_return QList<SafeSpaceMessage>();
    for (const QString &reason : std::as_const(read->skipped))
        Logger::error(QStringLiteral("SafespaceHistory: unreadable entry skipped in ") + key, reason);
    co_return std::move(read->records);
}

QCoro::Task<SafespaceLocalState> SafespaceHistory::_readState(QString partnerUuid) {
    const std::optional<std::vector<Json>> stored = co_await _store->load(SafespaceLocalState::keyFor(partnerUuid));
    co_return SafespaceLocalState::fromStoreList(stored);
}

// Filters by the recorded removals on every read, because the stored list can still hold a removed
// message: a merge saves the state first and may stop before it saves the list.
QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::_loadNow(QString partnerUuid) {
    const LifetimeToken lifetime = _lifetime.token();
    QList<SafeSpaceMessage> list = co_await _read(conversationKey(partnerUuid));
    if (!lifetime.alive() || list.isEmpty()) co_return list;
    const SafespaceLocalState state = co_await _readState(partnerUuid);
    if (!state.removedIds.isEmpty())
        list.removeIf([&state](const SafeSpaceMessage &message) { return state.removedIds.contains(message.id); });
    co_return list;
}

QCoro::Task<void> SafespaceHistory::_markNow(QString partnerUuid, DateTime upTo, Account account) {
    const LifetimeToken lifetime = _lifetime.token();
    if (!_stillFor(account)) co_return;
    SafespaceLocalState state = co_await _readState(partnerUuid);
    if (!lifetime.alive() || !_stillFor(account)) co_return;
    // A set mark only moves forward: with 12:05 stored, 12:03 or 12:05 again writes nothing. A
    // mark that is set but empty takes whatever instant comes.
    if (state.hasMark && state.receivedUpTo && *state.receivedUpTo >= upTo) co_return;
    state.hasMark = true;
    state.receivedUpTo = upTo;
    co_await _store->save(SafespaceLocalState::keyFor(partnerUuid), state.toStoreList());
}

// Answers the list as saved. When it stops early it answers what it had read, without `messages`
// merged in, or an empty list if the account had changed before the read.
QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::_mergeNow(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                                 QSet<QString> removedIds, Account account) {
    const QString key = conversationKey(partnerUuid);
    const LifetimeToken lifetime = _lifetime.token();
    if (!_stillFor(account)) co_return QList<SafeSpaceMessage>();
    QList<SafeSpaceMessage> list = co_await _read(key);
    if (!lifetime.alive() || !_stillFor(account)) co_return list;
    SafespaceLocalState state = co_await _readState(partnerUuid);
    if (!lifetime.alive() || !_stillFor(account)) co_return list;
    bool stateChanged = false;
    // The first write without a mark fixes it where what is stored ends, so
    // what arrives from now on cannot move it past a message never received.
    if (!state.hasMark) {
        state.hasMark = true;
        // Read from the stored list before `messages` join it. If that list ends at 10:00 and a
        // message of 10:30 is being merged, the mark is 10:00, and a later fetch still asks for
        // what came in between.
        state.receivedUpTo = newestFromServer(list);
        stateChanged = true;
    }
    // Temporary ids are not recorded for later, since they name copies made on this device; the
    // loops below still drop them from this list.
    for (const QString &id : std::as_const(removedIds))
        if (!isTemporary(id) && !state.removedIds.contains(id)) {
            state.removedIds.insert(id);
            stateChanged = true;
        }
    // From here on the set holds earlier removals too, so a message removed before is not added
    // again by a copy in `messages`.
    removedIds.unite(state.removedIds);
    // Maps an id to its place in `kept`. Stored messages go in first, and of a stored duplicate
    // only the first copy stays.
    QHash<QString, qsizetype> indexById;
    QList<SafeSpaceMessage> kept;
    kept.reserve(list.size() + messages.size());
    for (const SafeSpaceMessage &message : std::as_const(list)) {
        if (removedIds.contains(message.id) || indexById.contains(message.id)) continue;
        indexById.insert(message.id, kept.size());
        kept.append(message);
    }
    for (const SafeSpaceMessage &message : std::as_const(messages)) {
        // Messages flagged `isRouletteHistory` are skipped here and so never enter the stored list
        // by this way.
        if (removedIds.contains(message.id) || message.isRouletteHistory) continue;
        const auto found = indexById.constFind(message.id);
        if (found == indexById.constEnd()) {
            indexById.insert(message.id, kept.size());
            kept.append(message);
        } else {
            // The copy already kept is the known side. Two copies within `messages` meet here as
            // well, the second against the result of the first.
            kept[*found] = reconcile(kept[*found], message);
        }
    }
    // Sorting has to wait until both loops are done, because it makes the places in `indexById`
    // wrong.
    sortNewestFirst(kept);
    // The state goes first: if the run ends between the two saves, the removal is already on
    // record and `_loadNow` hides the message.
    if (stateChanged) co_await _store->save(SafespaceLocalState::keyFor(partnerUuid), state.toStoreList());
    if (!lifetime.alive() || !_stillFor(account)) co_return list;
    co_await _store->save(key, storeForm(kept));
    co_return kept;
}

QCoro::Task<QSet<QString>> SafespaceHistory::_purgeNow(QString partnerUuid, std::optional<DateTime> before,
                                                       Account account) {
    const QString key = conversationKey(partnerUuid);
    const LifetimeToken lifetime = _lifetime.token();
    QSet<QString> dropped;
    if (!_stillFor(account)) co_return dropped;
    if (!before) {
        const QList<SafeSpaceMessage> list = co_await _read(key);
        if (!lifetime.alive() || !_stillFor(account)) co_return dropped;
        // The ids are collected before the list is removed, as they cannot be read afterwards.
        for (const SafeSpaceMessage &message : list)
            dropped.insert(message.id);
        co_await _store->remove(key);
        if (!lifetime.alive() || !_stillFor(account)) co_return dropped;
        co_await _store->remove(SafespaceLocalState::keyFor(partnerUuid));
        co_return dropped;
    }
    QList<SafeSpaceMessage> list = co_await _read(key);
    if (!lifetime.alive() || !_stillFor(account)) co_return dropped;
    QList<SafeSpaceMessage> kept;
    for (const SafeSpaceMessage &message : std::as_const(list)) {
        // The limit itself is kept: with `before` at 10:00, a message of 09:59 goes and one of
        // exactly 10:00 stays.
        if (message.timestamp < *before)
            dropped.insert(message.id);
        else
            kept.append(message);
    }
    if (dropped.isEmpty()) co_return dropped;
    // An emptied list is removed and not saved as an empty one. The state list stays, so removed
    // ids and the mark still count for later merges and fetches.
    if (kept.isEmpty())
        co_await _store->remove(key);
    else
        co_await _store->save(key, storeForm(kept));
    co_return dropped;
}

// Returns at once while the upload runs detached. The entries are built first and moved into it,
// so it does not depend on the caller's list.
void SafespaceHistory::archive(const QString &partnerUuid, const QList<SafeSpaceMessage> &messages, Account account) {
    if (!_archive || messages.isEmpty() || !_stillFor(account)) return;
    std::vector<ArchiveEntry> entries;
    entries.reserve(std::size_t(messages.size()));
    for (const SafeSpaceMessage &message : messages)
        entries.push_back(entryOf(message));
    startDetached(_archive->upload(conversationKey(partnerUuid), std::move(entries)),
                  QStringLiteral("Safespace archive upload"));
}

// Passes the tombstone as a whole entry, because a deletion for everyone still leaves a record to
// show; `archiveRemoval` passes only the id.
void SafespaceHistory::archiveDeletion(const QString &partnerUuid, const SafeSpaceMessage &tombstone) {
    if (!_archive) return;
    startDetached(_archive->update(conversationKey(partnerUuid), entryOf(tombstone)),
                  QStringLiteral("Safespace archive deletion"));
}

void SafespaceHistory::archiveRemoval(const QString &partnerUuid, const QString &messageId) {
    if (!_archive) return;
    startDetached(_archive->tombstone(conversationKey(partnerUuid), messageId),
                  QStringLiteral("Safespace archive removal"));
}

// Awaited and not detached like the calls above, so the caller can tell when the archive has
// answered.
QCoro::Task<void> SafespaceHistory::purgeArchive(QString partnerUuid) {
    if (!_archive) co_return;
    co_await _archive->purgeConversation(conversationKey(partnerUuid));
}

// Gives the entries in the archive's order, neither sorted nor filtered by removed ids nor merged
// with the store. An unreadable one is logged and left out, and the rest still come.
QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::fetchArchived(QString partnerUuid) {
    QList<SafeSpaceMessage> out;
    if (!_archive) co_return out;
    const std::vector<Json> entries = co_await _archive->fetch(conversationKey(partnerUuid));
    for (const Json &entry : entries) {
        try {
            out.append(SafeSpaceMessage::fromStoreJson(entry));
        } catch (...) {
            Logger::error(QStringLiteral("SafespaceHistory: unreadable archive entry skipped"), currentExceptionText());
        }
    }
    co_return out;
}

// Without an archive the answer is an empty set, the same as when nothing was removed.
QCoro::Task<QSet<QString>> SafespaceHistory::fetchArchiveRemovals(QString partnerUuid) {
    if (!_archive) co_return QSet<QString>();
    co_return co_await _archive->fetchDeletedIds(conversationKey(partnerUuid));
}

} // namespace cv::chat
