#pragma once
// The one writer of the stored Safespace conversations ("safespace_<partner
// user uuid>" in the message store). The inbox, the open Safespace chat and
// the private chat all change these lists by read, change and write; every
// such change of one conversation runs in one chain, after the previous one
// has saved, so no writer undoes another's message.
//
// One rule for every writer: a message deleted for everyone stays in the
// list as a tombstone, and a later copy of the same id never brings its text
// back (a late echo, an archive entry, a store write of a list loaded before
// the deletion). Lists are kept newest first by instant.

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/safe_space_message.h"
#include "util/async.h"
#include "util/lifetime_guard.h"

namespace cv {
class ArchiveService;
class MessageStore;
} // namespace cv

namespace cv::chat {

class SafespaceHistory {
public:
    SafespaceHistory(std::shared_ptr<MessageStore> store, std::shared_ptr<ArchiveService> archive);
    ~SafespaceHistory();
    SafespaceHistory(const SafespaceHistory &) = delete;
    SafespaceHistory &operator=(const SafespaceHistory &) = delete;

    // "safespace_" + partner user uuid: the store file and the archive conversation.
    static QString conversationKey(const QString &partnerUuid);

    // The stored list, newest first; empty when nothing (readable) is stored.
    // Waits for every change of the conversation queued before it.
    QCoro::Task<QList<SafeSpaceMessage>> load(QString partnerUuid);
    // Puts `messages` into the stored list by id and takes `removedIds` out;
    // every other stored message stays. Answers the list as saved.
    QCoro::Task<QList<SafeSpaceMessage>> merge(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                               QSet<QString> removedIds = {});
    // Turns the stored message `messageId` into its tombstone and answers the
    // tombstone; nothing (and nothing written) when the conversation does not
    // hold it or already holds its tombstone.
    QCoro::Task<std::optional<SafeSpaceMessage>> applyDeletion(QString partnerUuid, QString messageId);
    // Drops the stored messages older than `before` (all without it) and
    // answers the ids dropped.
    QCoro::Task<QSet<QString>> purge(QString partnerUuid, std::optional<DateTime> before = std::nullopt);

    // The archive: new or changed messages, and the archive's copy of a
    // message deleted for everyone or on this device (so a new device that
    // restores from the archive does not show it again). Not queued.
    void archive(const QString &partnerUuid, const QList<SafeSpaceMessage> &messages);
    void archiveDeletion(const QString &partnerUuid, const SafeSpaceMessage &tombstone);
    void archiveRemoval(const QString &partnerUuid, const QString &messageId);
    QCoro::Task<void> purgeArchive(QString partnerUuid);
    // The archive's newest page of the conversation, in store form; empty on
    // any failure.
    QCoro::Task<QList<SafeSpaceMessage>> fetchArchived(QString partnerUuid);
    // Ids removed from the archive one by one (deleted on one of the user's devices).
    QCoro::Task<QSet<QString>> fetchArchiveRemovals(QString partnerUuid);

    // The stored-list rule, for callers that merge lists in memory: `incoming`
    // as it may replace `known` (same id).
    static SafeSpaceMessage reconcile(const SafeSpaceMessage &known, const SafeSpaceMessage &incoming);
    // A message deleted for everyone: same id and place, no text, no reactions.
    static SafeSpaceMessage tombstoneOf(const SafeSpaceMessage &message);
    // Newest first by instant; equal instants keep their order.
    static void sortNewestFirst(QList<SafeSpaceMessage> &messages);

private:
    QCoro::Task<QList<SafeSpaceMessage>> _read(QString key);
    QCoro::Task<QList<SafeSpaceMessage>> _mergeNow(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                   QSet<QString> removedIds);
    QCoro::Task<QSet<QString>> _purgeNow(QString partnerUuid, std::optional<DateTime> before);
    QCoro::Task<std::optional<SafeSpaceMessage>> _deleteNow(QString partnerUuid, QString messageId);

    std::shared_ptr<MessageStore> _store;
    std::shared_ptr<ArchiveService> _archive;
    KeyedChains _chains;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
