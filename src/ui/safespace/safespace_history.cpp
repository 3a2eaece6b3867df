#include "ui/safespace/safespace_history.h"

#include <algorithm>
#include <vector>

#include "data/services/core/logger.h"
#include "data/services/history/archive_entry.h"
#include "data/services/history/archive_service.h"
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

ArchiveEntry entryOf(const SafeSpaceMessage &message) {
    return ArchiveEntry{message.id, message.toStoreJson(), message.timestamp};
}

bool readable(const SafeSpaceMessage &message) {
    return !message.encrypted && !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

} // namespace

SafespaceHistory::SafespaceHistory(std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive)
    : _store(std::move(store)), _archive(std::move(archive)) {}

SafespaceHistory::~SafespaceHistory() { _lifetime.expire(); }

QString SafespaceHistory::conversationKey(const QString &partnerUuid) {
    return QStringLiteral("safespace_") + partnerUuid;
}

SafeSpaceMessage SafespaceHistory::reconcile(const SafeSpaceMessage &known, const SafeSpaceMessage &incoming) {
    if (known.deletedForAll) return known;
    if (incoming.deletedForAll) return incoming;
    if (readable(known) && !readable(incoming) && known.messageType == incoming.messageType) {
        SafeSpaceMessage kept = incoming;
        kept.content = known.content;
        kept.fileKey = known.fileKey;
        kept.encrypted = false;
        return kept;
    }
    return incoming;
}

void SafespaceHistory::sortNewestFirst(QList<SafeSpaceMessage> &messages) {
    std::stable_sort(messages.begin(), messages.end(),
                     [](const SafeSpaceMessage &a, const SafeSpaceMessage &b) { return a.timestamp > b.timestamp; });
}

QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::load(QString partnerUuid) {
    const QString key = conversationKey(partnerUuid);
    co_return co_await _chains.run<QList<SafeSpaceMessage>>(key, _lifetime.guard([this, key] { return _read(key); }));
}

QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::merge(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                             QSet<QString> removedIds) {
    const QString key = conversationKey(partnerUuid);
    co_return co_await _chains.run<QList<SafeSpaceMessage>>(key,
                                                            _lifetime.guard([this, partnerUuid, messages, removedIds] {
                                                                return _mergeNow(partnerUuid, messages, removedIds);
                                                            }));
}

QCoro::Task<QSet<QString>> SafespaceHistory::purge(QString partnerUuid, std::optional<DateTime> before) {
    const QString key = conversationKey(partnerUuid);
    co_return co_await _chains.run<QSet<QString>>(
        key, _lifetime.guard([this, partnerUuid, before] { return _purgeNow(partnerUuid, before); }));
}

QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::_read(QString key) {
    const auto stored = co_await _store->load(key);
    QList<SafeSpaceMessage> out;
    if (!stored) co_return out;
    out.reserve(qsizetype(stored->size()));
    for (const Json &entry : *stored) {
        try {
            out.append(SafeSpaceMessage::fromStoreJson(entry));
        } catch (...) {
            Logger::error(QStringLiteral("SafespaceHistory: unreadable entry skipped in ") + key,
                          currentExceptionText());
        }
    }
    sortNewestFirst(out);
    co_return out;
}

QCoro::Task<QList<SafeSpaceMessage>> SafespaceHistory::_mergeNow(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                                 QSet<QString> removedIds) {
    const QString key = conversationKey(partnerUuid);
    const LifetimeToken lifetime = _lifetime.token();
    QList<SafeSpaceMessage> list = co_await _read(key);
    if (!lifetime.alive()) co_return list;
    QHash<QString, qsizetype> indexById;
    QList<SafeSpaceMessage> kept;
    kept.reserve(list.size() + messages.size());
    for (const SafeSpaceMessage &message : std::as_const(list)) {
        if (removedIds.contains(message.id) || indexById.contains(message.id)) continue;
        indexById.insert(message.id, kept.size());
        kept.append(message);
    }
    for (const SafeSpaceMessage &message : std::as_const(messages)) {
        if (removedIds.contains(message.id) || message.isRouletteHistory) continue;
        const auto found = indexById.constFind(message.id);
        if (found == indexById.constEnd()) {
            indexById.insert(message.id, kept.size());
            kept.append(message);
        } else {
            kept[*found] = reconcile(kept[*found], message);
        }
    }
    sortNewestFirst(kept);
    co_await _store->save(key, storeForm(kept));
    co_return kept;
}

QCoro::Task<QSet<QString>> SafespaceHistory::_purgeNow(QString partnerUuid, std::optional<DateTime> before) {
    const QString key = conversationKey(partnerUuid);
    const LifetimeToken lifetime = _lifetime.token();
    QSet<QString> dropped;
    if (!before) {
        const QList<SafeSpaceMessage> list = co_await _read(key);
        if (!lifetime.alive()) co_return dropped;
        for (const SafeSpaceMessage &message : list)
            dropped.insert(message.id);
        co_await _store->remove(key);
        co_return dropped;
    }
    QList<SafeSpaceMessage> list = co_await _read(key);
    if (!lifetime.alive()) co_return dropped;
    QList<SafeSpaceMessage> kept;
    for (const SafeSpaceMessage &message : std::as_const(list)) {
        if (message.timestamp < *before)
            dropped.insert(message.id);
        else
            kept.append(message);
    }
    if (dropped.isEmpty()) co_return dropped;
    if (kept.isEmpty())
        co_await _store->remove(key);
    else
        co_await _store->save(key, storeForm(kept));
    co_return dropped;
}

void SafespaceHistory::archive(const QString &partnerUuid, const QList<SafeSpaceMessage> &messages) {
    if (!_archive || messages.isEmpty()) return;
    std::vector<ArchiveEntry> entries;
    entries.reserve(std::size_t(messages.size()));
    for (const SafeSpaceMessage &message : messages)
        entries.push_back(entryOf(message));
    startDetached(_archive->upload(conversationKey(partnerUuid), std::move(entries)),
                  QStringLiteral("Safespace archive upload"));
}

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

QCoro::Task<void> SafespaceHistory::purgeArchive(QString partnerUuid) {
    if (!_archive) co_return;
    co_await _archive->purgeConversation(conversationKey(partnerUuid));
}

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

QCoro::Task<QSet<QString>> SafespaceHistory::fetchArchiveRemovals(QString partnerUuid) {
    if (!_archive) co_return QSet<QString>();
    co_return co_await _archive->fetchDeletedIds(conversationKey(partnerUuid));
}

} // namespace cv::chat
