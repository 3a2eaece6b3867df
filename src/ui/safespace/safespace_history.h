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
// the deletion), and an id taken out on this device never comes back into
// the list. Lists are kept newest first by instant. Beside each list it keeps
// what the device knows of the conversation (SafespaceLocalState).
//
// Every change belongs to the account it was made for: a change made without
// an account ticket takes the source's ticket of that moment, and a change
// whose account is no longer the bound one is dropped before it writes.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "domain/models/safe_space_message.h"
#include "ui/runtime/account_binding.h"
#include "ui/safespace/safespace_local_state.h"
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

    // The account a change is made for; none: the change is not checked.
    using Account = std::optional<ui::AccountBinding::Ticket>;
    // Answers the ticket of the account bound now (set by the inbox).
    void setAccountSource(std::function<ui::AccountBinding::Ticket()> source) { _accountSource = std::move(source); }
    Account accountNow() const;

    // "safespace_" + partner user uuid: the store file and the archive conversation.
    static QString conversationKey(const QString &partnerUuid);

    // The stored list, newest first; empty when nothing (readable) is stored.
    // Waits for every change of the conversation queued before it.
    QCoro::Task<QList<SafeSpaceMessage>> load(QString partnerUuid);
    // What the device keeps beside the list (the received mark, the ids taken out).
    QCoro::Task<SafespaceLocalState> localState(QString partnerUuid);
    // Puts `messages` into the stored list by id and takes `removedIds` out
    // for good (temporary ids only from the list); every other stored message
    // stays. Answers the list as saved (nothing saved: the list as read).
    QCoro::Task<QList<SafeSpaceMessage>> merge(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                               QSet<QString> removedIds = {}, Account account = std::nullopt);
    // Every server message up to `upTo` has reached this device (the mark never goes back).
    QCoro::Task<void> markReceivedUpTo(QString partnerUuid, DateTime upTo, Account account = std::nullopt);
    // The server's messages this device may lack are those after the answer
    // (none: all of them), given the stored state and the newest message held.
    static std::optional<DateTime> fetchSince(const SafespaceLocalState &state, const QList<SafeSpaceMessage> &held);

    // A change of one stored message: the changed copy, or nothing to leave it.
    using MessageChange = std::function<QCoro::Task<std::optional<SafeSpaceMessage>>(SafeSpaceMessage)>;
    // Runs `change` on the stored message `messageId` in the conversation's
    // turn and answers the copy as saved; nothing (and nothing written) when
    // the conversation does not hold it, holds its tombstone, or `change`
    // answered nothing.
    QCoro::Task<std::optional<SafeSpaceMessage>> applyChange(QString partnerUuid, QString messageId,
                                                             MessageChange change, Account account = std::nullopt);
    // applyChange with the message's tombstone.
    QCoro::Task<std::optional<SafeSpaceMessage>> applyDeletion(QString partnerUuid, QString messageId,
                                                               Account account = std::nullopt);
    // Drops the stored messages older than `before` (all without it, and
    // then what the device kept beside them) and answers the ids dropped.
    QCoro::Task<QSet<QString>> purge(QString partnerUuid, std::optional<DateTime> before = std::nullopt,
                                     Account account = std::nullopt);

    // The archive: new or changed messages, and the archive's copy of a
    // message deleted for everyone or on this device (so a new device that
    // restores from the archive does not show it again). Not queued.
    void archive(const QString &partnerUuid, const QList<SafeSpaceMessage> &messages, Account account = std::nullopt);
    void archiveDeletion(const QString &partnerUuid, const SafeSpaceMessage &tombstone);
    void archiveRemoval(const QString &partnerUuid, const QString &messageId);
    QCoro::Task<void> purgeArchive(QString partnerUuid);
    // The archive's newest page of the conversation, in store form; empty on
    // any failure.
    QCoro::Task<QList<SafeSpaceMessage>> fetchArchived(QString partnerUuid);
    // Ids removed from the archive one by one (deleted on one of the user's devices).
    QCoro::Task<QSet<QString>> fetchArchiveRemovals(QString partnerUuid);

    // The stored-list rule, for callers that merge lists in memory: `incoming`
    // as it may replace `known` (same id). Neither a placeholder nor a copy
    // older than a known edit takes the text.
    static SafeSpaceMessage reconcile(const SafeSpaceMessage &known, const SafeSpaceMessage &incoming);
    // A message deleted for everyone: same id and place, no text, no reactions.
    static SafeSpaceMessage tombstoneOf(const SafeSpaceMessage &message);
    // Newest first by instant; equal instants keep their order.
    static void sortNewestFirst(QList<SafeSpaceMessage> &messages);

private:
    static bool _stillFor(const Account &account) { return !account || account->current(); }
    Account _resolve(Account account) const { return account ? account : accountNow(); }

    QCoro::Task<QList<SafeSpaceMessage>> _read(QString key);
    QCoro::Task<SafespaceLocalState> _readState(QString partnerUuid);
    QCoro::Task<QList<SafeSpaceMessage>> _loadNow(QString partnerUuid);
    QCoro::Task<QList<SafeSpaceMessage>> _mergeNow(QString partnerUuid, QList<SafeSpaceMessage> messages,
                                                   QSet<QString> removedIds, Account account);
    QCoro::Task<void> _markNow(QString partnerUuid, DateTime upTo, Account account);
    QCoro::Task<QSet<QString>> _purgeNow(QString partnerUuid, std::optional<DateTime> before, Account account);
    QCoro::Task<std::optional<SafeSpaceMessage>> _changeNow(QString partnerUuid, QString messageId,
                                                            MessageChange change, Account account);

    std::shared_ptr<MessageStore> _store;
    std::shared_ptr<ArchiveService> _archive;
    KeyedChains _chains;
    std::function<ui::AccountBinding::Ticket()> _accountSource;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
