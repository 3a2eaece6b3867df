/*
 * Runs one open Safespace conversation: it merges the cached or stored list with the server's
 * messages and the archive, passes live frames to the conversation engine and saves the result.
 * start() subscribes first and loads afterwards; frames arriving meanwhile wait in _waitingFrames
 * until the merge is done. The engine's changes come back through its hooks and ChatList, while
 * onMessagesChanged refreshes the inbox's copy and starts a delayed save. Roulette history is held
 * apart and joined on only for reading. The loading coroutines check the lifetime token and
 * isDisposed() after their waits, as the chat may have closed meanwhile.
 */
#include "ui/safespace/safe_space_chat_controller.h"

#include <QFile>
#include <QFileInfo>

#include "data/services/account/report_context.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/live/live_signals.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/safespace/safespace_conversation.h"
#include "ui/safespace/safespace_frames.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "ui/safespace/safespace_list_merge.h"
#include "util/async.h"
#include "util/chat_markers.h"
#include "util/pending_saves.h"

namespace cv::chat {

namespace {

const QString kText = QStringLiteral("TEXT");
// deleteMessageLocally looks up an id with this prefix in the roulette history instead of passing
// it to the engine.
const QString kRoulettePrefix = QStringLiteral("roulette_");

bool isTemporary(const QString &id) { return ChatMessage::isTemporaryId(id); }

// The chat's list as the conversation engine changes it: through the
// mixin, so its index stays in step; a message put in by time widens the
// page when it lands within it.
class ChatList final : public SafespaceMessageList {
public:
    // Keeps only a reference, so the adapter must not outlive the list. Here that list is the
    // controller itself, which also owns the engine holding the adapter.
    ChatList(MessageListMixin<SafeSpaceMessage> &list, std::function<void(SafeSpaceMessage)> insertAtTop)
        : _list(list), _insertAtTop(std::move(insertAtTop)) {}
    int count() const override { return int(_list.messages().size()); }
    const SafeSpaceMessage &at(int index) const override { return _list.messages()[index]; }
    int indexOf(const QString &id) const override { return _list.messageIndexById(id); }
    // An own echo replacing its temporary copy carries the server's time:
    // it moves to its place by time.
    void replaceAt(int index, SafeSpaceMessage message) override {
        // Compared before the replacement, because the old timestamp is gone afterwards. Once the
        // message has been moved, `index` may point at another one.
        const bool moved = message.timestamp != _list.messages()[index].timestamp;
        _list.replaceMessage(index, std::move(message));
        if (moved) _list.keepInTimeOrder(index);
    }
    void removeAt(int index) override { _list.removeMessageById(_list.messages()[index].id); }
    // Not always the first place: the callback leads to the controller's _insertAtTop, which puts
    // the message in by time.
    void prepend(SafeSpaceMessage message) override { _insertAtTop(std::move(message)); }

private:
    MessageListMixin<SafeSpaceMessage> &_list;
    std::function<void(SafeSpaceMessage)> _insertAtTop;
};

} // namespace

// The ticket records the account bound at construction; _flush and onMessagesChanged compare
// against it later. It is read from the moved-in _services, so that member has to be declared
// before _account.
SafeSpaceChatController::SafeSpaceChatController(SafespaceChatServices services, Match match)
    : _services(std::move(services)), _match(std::move(match)), _account(_services.inbox->accountTicket()) {
    _conversation = _makeConversation();
}

// Builds the engine and wires it back to this controller. Most hooks capture `this` and are valid
// only while the controller exists; the engine is given the lifetime token as well.
std::unique_ptr<SafespaceConversation> SafeSpaceChatController::_makeConversation() {
    SafespaceConversationHooks hooks;
    hooks.changed = [this] { notifyListeners(); };
    hooks.ended = [this] { return _isUnmatched; };
    // Saved debounced with the whole list; only the ids taken out are noted here.
    hooks.store = [this](const QList<SafeSpaceMessage> &, const QSet<QString> &removedIds) {
        // The set is added to, not replaced: _flush passes all of it to each save and _catchUp
        // filters fetched messages against it.
        _removedIds.unite(removedIds);
    };
    // Forgetting the id makes the next _archiveNew send the message again, now with its edited
    // text.
    hooks.edited = [this](const QString &id) { _archivedIds.remove(id); };
    // Captures the inbox and the ticket instead of `this`, so it needs nothing of the controller.
    // The ticket keeps the preview out of the inbox once another account is bound.
    hooks.preview = [inbox = _services.inbox, account = _account](const QString &id, const QString &text) {
        if (account.current()) inbox->cachePreview(id, text);
    };
    // A message from the partner ends the typing display without waiting for a frame that says so.
    hooks.partnerMessage = [this] {
        _isPartnerTyping = false;
        _markRead();
    };
    hooks.partnerTyping = [this](bool typing) { _setPartnerTyping(typing); };
    hooks.unmatched = [this] { _handleUnmatch(); };
    return std::make_unique<SafespaceConversation>(
        _match.partnerUuid, SafespaceConversationServices{_services.chat, _services.inbox->sharedHistory()},
        std::make_unique<ChatList>(*this, [this](SafeSpaceMessage message) { _insertAtTop(std::move(message)); }),
        std::move(hooks), lifetimeToken());
}

// Also covers a controller that was never disposed: whatever dispose() already released is empty
// or zero by now and is skipped. No save is started here; a waiting one is written in dispose().
SafeSpaceChatController::~SafeSpaceChatController() {
    QObject::disconnect(_sessionWatch);
    if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    _cancelTimer(_typingTimer);
    _cancelTimer(_persistTimer);
}

std::shared_ptr<SafeSpaceChatController> SafeSpaceChatController::create(SafespaceChatServices services, Match match) {
    return makeController<SafeSpaceChatController>(std::move(services), std::move(match));
}

// One name per partner: the partner id `abc` gives `safespace-chat:abc`.
QString SafeSpaceChatController::listenerOwner(const QString &partnerUuid) {
    return QStringLiteral("safespace-chat:") + partnerUuid;
}

void SafeSpaceChatController::start() {
    // A save still waiting for its timer is written at once when the program quits.
    PendingSaves::instance().atQuit(lifetimeToken(), [this] {
        // No timer means no change is waiting. It is cancelled before the save so that the same
        // change is not written a second time.
        if (!_persistTimer) return;
        _cancelTimer(_persistTimer);
        _flush();
    });
    // Runs detached, so start() returns before anything is loaded; listeners are told as the parts
    // arrive.
    startDetached(_init(), QStringLiteral("Safespace chat start"));
}

QCoro::Task<void> SafeSpaceChatController::_init() {
    const LifetimeToken token = lifetimeToken();
    // Listening first: from the moment the inbox leaves the conversation to
    // the chat, every frame reaches the chat (and waits for the merge).
    _subscribeChannel();
    _watchSessions();
    // Undone in dispose(), which clears it only while it still names this partner.
    _services.inbox->setActivePartnerUuid(_match.partnerUuid);
    co_await _loadMessages();
    if (!token.alive() || isDisposed()) co_return;
    // Done before the roulette history is loaded, so that live messages do not wait for that load
    // too.
    _applyWaitingFrames();
    co_await _loadRouletteHistory();
    if (!token.alive() || isDisposed()) co_return;
    _markRead();
}

// ---- Paging ----

const QList<SafeSpaceMessage> &SafeSpaceChatController::_combined() const {
    // Without roulette history the live list itself is returned, uncopied. Otherwise the joined
    // list is built once and kept until notifyListeners or onMessagesChanged drops it, so the
    // reference must not be held across either.
    if (_rouletteHistory.isEmpty()) return messages();
    if (!_combinedCache) {
        // The roulette part goes behind the Safespace messages, which is the older end of a
        // newest-first list, without comparing timestamps.
        QList<SafeSpaceMessage> all = messages();
        all.append(_rouletteHistory);
        _combinedCache = std::move(all);
    }
    return *_combinedCache;
}

QList<SafeSpaceMessage> SafeSpaceChatController::visibleMessages() const {
    const QList<SafeSpaceMessage> &all = _combined();
    if (all.size() <= _visibleCount) return all;
    return all.mid(0, _visibleCount);
}

bool SafeSpaceChatController::canLoadMore() const { return _visibleCount < _combined().size(); }

// Widens the page within what is already held and fetches nothing. If a page were 50 and 120
// messages were held, the count would go 50, 100, 120, after which canLoadMore() is false.
void SafeSpaceChatController::loadMore() {
    if (!canLoadMore()) return;
    _visibleCount = int(std::min<qsizetype>(_visibleCount + kPageSize, _combined().size()));
    notifyListeners();
}

// The joined list is dropped before listeners run, so they read the new content. This also covers
// changes to _rouletteHistory, whose code only notifies.
void SafeSpaceChatController::notifyListeners() {
    _combinedCache.reset();
    SafeController::notifyListeners();
}

void SafeSpaceChatController::onMessagesChanged() {
    _combinedCache.reset();
    // The inbox serves the account bound now: nothing of another one goes into it.
    if (!_isUnmatched && _account.current()) _services.inbox->cacheConversation(_match.partnerUuid, messages());
    // Still called when the cache was skipped; the unmatched and account checks for saving are
    // made in _schedulePersist and _flush.
    _schedulePersist();
}

// ---- History ----

QCoro::Task<void> SafeSpaceChatController::_loadMessages() {
    // Fills the list in two steps: first the inbox's cached copy or, failing that, the stored one,
    // so something shows early; then the server's messages are merged in. If the stored copy is
    // empty, _isLoaded stays unset until the server has answered, so the chat is not taken for an
    // empty one too soon.
    const LifetimeToken token = lifetimeToken();
    const QString partner = _match.partnerUuid;
    SafespaceHistory &history = _services.inbox->history();
    if (auto cached = _services.inbox->cachedConversation(partner)) {
        setMessages(*cached);
        _isLoaded = true;
        notifyListeners();
    } else {
        QList<SafeSpaceMessage> stored = co_await history.load(partner);
        if (!token.alive() || isDisposed()) co_return;
        if (!stored.isEmpty()) {
            setMessages(stored);
            _isLoaded = true;
            notifyListeners();
        }
    }

    // Everything after what reached this device, not after the newest
    // message held: what the inbox left to the chat lies before that.
    const SafespaceLocalState local = co_await history.localState(partner);
    if (!token.alive() || isDisposed()) co_return;
    const std::optional<DateTime> since = SafespaceHistory::fetchSince(local, messages());
    const bool knowsNothing = messages().isEmpty();
    // Both requests run at once; the archive only for a conversation this
    // device knows nothing of (a new device restoring it).
    QCoro::Task<QList<SafeSpaceMessage>> serverTask =
        _services.safespace->getMessages(partner, since, _services.chat.deviceId());
    // A QCoro task starts running when it is created, not when it is awaited, so these overlap
    // with the server request although they are awaited one after another below.
    std::optional<QCoro::Task<QList<SafeSpaceMessage>>> archiveTask;
    std::optional<QCoro::Task<QSet<QString>>> removalsTask;
    if (knowsNothing) {
        archiveTask.emplace(history.fetchArchived(partner));
        removalsTask.emplace(history.fetchArchiveRemovals(partner));
    }

    const QList<SafeSpaceMessage> fromServer = co_await serverTask;
    if (!token.alive() || isDisposed()) co_return;
    QList<SafeSpaceMessage> decrypted;
    decrypted.reserve(fromServer.size());
    std::optional<DateTime> received;
    for (const SafeSpaceMessage &message : fromServer) {
        // Noted before the filter, because a skipped message has reached this device too. With
        // messages of 10:00, 10:05 and a removed one of 10:07, the mark becomes 10:07.
        if (!received || message.timestamp > *received) received = message.timestamp;
        // Taken out on this device: never shown again.
        if (local.removedIds.contains(message.id)) continue;
        // A deleted message is not decrypted, but its tombstone still goes into the merge, so the
        // deletion is not lost.
        if (message.deletedForAll) {
            decrypted.append(SafespaceHistory::tombstoneOf(message));
            continue;
        }
        decrypted.append(co_await _conversation->decrypt(message));
        if (!token.alive() || isDisposed()) co_return;
    }
    QList<SafeSpaceMessage> archived;
    QSet<QString> removed;
    // Both tasks were created together, so testing the first one covers the second.
    if (archiveTask) {
        archived = co_await *archiveTask;
        if (!token.alive() || isDisposed()) co_return;
        removed = co_await *removalsTask;
        if (!token.alive() || isDisposed()) co_return;
    }
    // Nothing new: the list shown is already the merged one. The merge
    // starts from the list as it is now, after the last wait.
    if (!decrypted.isEmpty() || archiveTask) {
        SafespaceListMerge merge(messages());
        // A message already held is reconciled with the server's version; an unknown one goes in
        // as it came.
        for (const SafeSpaceMessage &message : std::as_const(decrypted)) {
            const SafeSpaceMessage *known = merge.find(message.id);
            merge.put(known ? SafespaceHistory::reconcile(*known, message) : message);
        }
        // The archive has to go in before the removals are applied. The other way round, an
        // archived copy of a deleted message would come back.
        mergeArchivePage(merge, archived);
        // Deleted here or on another of the user's devices: not brought back.
        removed.unite(local.removedIds);
        for (const QString &id : std::as_const(removed))
            merge.remove(id);
        // Hands the removals learned from the archive to the coming saves as well.
        _removedIds.unite(removed);
        setMessages(merge.take());
    }
    _visibleCount = kPageSize;
    _isLoaded = true;
    notifyListeners();
    // The _flush() below writes the merged list, so a timer started by the changes above has
    // nothing left to do.
    _cancelTimer(_persistTimer);
    // `received` is empty when the server sent nothing; the mark then stays where it was.
    if (received && _account.current())
        startDetached(history.markReceivedUpTo(partner, *received, _account),
                      QStringLiteral("Safespace received mark"));
    _flush();
}

// Looks in the inbox's cache, then the persisted history, then the archive, and goes on only if
// the place before had nothing. Without the partner's identity id or the chat service there is no
// roulette part.
QCoro::Task<void> SafeSpaceChatController::_loadRouletteHistory() {
    const LifetimeToken token = lifetimeToken();
    const QString partnerIdentity = _match.partnerIdentityUuid.value_or(QString());
    if (partnerIdentity.isEmpty() || !_services.chat.chats) co_return;
    if (auto cached = _services.inbox->cachedRouletteHistory(_match.partnerUuid)) {
        _rouletteHistory = *cached;
        notifyListeners();
        co_return;
    }
    std::optional<QList<ChatMessage>> history = co_await _services.chat.chats->loadPersistedHistory(partnerIdentity);
    if (!token.alive() || isDisposed()) co_return;
    if (!history || history->isEmpty()) {
        history = co_await _services.chat.chats->fetchArchivedHistory(partnerIdentity);
        if (!token.alive() || isDisposed()) co_return;
    }
    QList<SafeSpaceMessage> kept;
    for (const ChatMessage &message : *history) {
        // Only text with a usable preview is kept. The flag passed on below is true for whatever
        // the partner's identity did not send.
        if (message.messageType != kText || !ChatMarkers::isUsablePreview(message.content)) continue;
        kept.append(SafeSpaceMessage::fromRouletteChat(message, message.senderId != partnerIdentity));
    }
    // Nothing is cached in this case, so the next opening of the chat looks again.
    if (kept.isEmpty()) co_return;
    SafespaceHistory::sortNewestFirst(kept);
    _rouletteHistory = kept;
    _services.inbox->cacheRouletteHistory(_match.partnerUuid, kept);
    notifyListeners();
}

// Each change restarts the wait, so a burst of changes ends in one save, kPersistDebounceMs after
// the last of them.
void SafeSpaceChatController::_schedulePersist() {
    if (_isUnmatched || isDisposed()) return;
    _cancelTimer(_persistTimer);
    _persistTimer = Clock::instance().schedule(kPersistDebounceMs, guarded([this] {
                                                   // Zeroed because dispose() and the quit handler read
                                                   // a nonzero id as a change not yet saved.
                                                   _persistTimer = 0;
                                                   _flush();
                                               }));
}

void SafeSpaceChatController::_flush() {
    // After an account switch this conversation is not the bound account's.
    if (_isUnmatched || !_account.current()) return;
    // The removed ids go along because the list alone does not show which stored messages were
    // taken out on purpose.
    PendingSaves::instance().track(
        _services.inbox->history().merge(_match.partnerUuid, messages(), _removedIds, _account),
        QStringLiteral("Safespace chat save"));
    _archiveNew();
}

// Archives each message once per open chat, unless an edit clears its id from _archivedIds.
// Temporary copies and placeholders are passed over without being noted, so a later flush looks at
// them again. With `a` already noted, a list of `a`, a temporary copy and `b` sends only `b`.
void SafeSpaceChatController::_archiveNew() {
    QList<SafeSpaceMessage> entries;
    for (const SafeSpaceMessage &message : messages()) {
        if (isTemporary(message.id) || ChatMarkers::isPlaceholder(message.content) || _archivedIds.contains(message.id))
            continue;
        _archivedIds.insert(message.id);
        entries.append(message);
    }
    _services.inbox->history().archive(_match.partnerUuid, entries, _account);
}

// Zero stands for no timer, so a repeated call does nothing. The caller's id is zeroed before the
// clock is asked to cancel.
void SafeSpaceChatController::_cancelTimer(TimerId &timer) {
    if (timer) Clock::instance().cancel(std::exchange(timer, 0));
}

// ---- Frames ----

void SafeSpaceChatController::_subscribeChannel() {
    // Keeps the function that ends the subscription, for dispose() or the destructor. Frames pass
    // through receiveFrame, which decides whether they have to wait.
    _unsubscribe = _conversation->listen(
        listenerOwner(_match.partnerUuid), [this](const Json &frame) { receiveFrame(frame); },
        QStringLiteral("SafeSpace chat: frame decode failed"));
}

void SafeSpaceChatController::_applyWaitingFrames() {
    // Set before the queue is worked off: a frame arriving during the loop would otherwise join a
    // queue that is not applied again.
    _framesLive = true;
    for (const Json &frame : std::exchange(_waitingFrames, {}))
        _conversation->receive(frame);
    // Sessions started during the load only set a flag, so several of them lead to a single
    // catch-up here.
    if (std::exchange(_catchUpAfterMerge, false)) startDetached(_catchUp(), QStringLiteral("Safespace catch-up"));
}

void SafeSpaceChatController::_watchSessions() {
    // An existing connection is kept; a second one would start two fetches for each new session.
    if (!_services.chat.live || _sessionWatch) return;
    _sessionWatch = QObject::connect(_services.chat.live->sessionStarts(), &SessionStarts::started,
                                     [token = lifetimeToken(), this] {
                                         // The token has to be tested first, because isDisposed()
                                         // already needs a living controller.
                                         if (!token.alive() || isDisposed()) return;
                                         if (!_framesLive) {
                                             _catchUpAfterMerge = true;
                                             return;
                                         }
                                         startDetached(_catchUp(), QStringLiteral("Safespace catch-up"));
                                     });
}

// Asks the server for what the chat may have missed before a new session and lets the engine take
// it in.
QCoro::Task<void> SafeSpaceChatController::_catchUp() {
    const LifetimeToken token = lifetimeToken();
    const QString partner = _match.partnerUuid;
    if (_isUnmatched || !_services.safespace) co_return;
    // From the newest message the server stamped that the list shows, taken
    // now: frames of the new session may bring later ones before the fetch.
    std::optional<DateTime> since = SafespaceHistory::fetchSince(SafespaceLocalState{}, messages());
    SafespaceHistory &history = _services.inbox->history();
    const SafespaceLocalState local = co_await history.localState(partner);
    if (!token.alive() || isDisposed()) co_return;
    // The stored state sets the starting point only if the list had none; the list is then read
    // afresh, as it may have grown during the wait.
    if (!since) since = SafespaceHistory::fetchSince(local, messages());
    QList<SafeSpaceMessage> fetched;
    // A failed fetch is only logged. The list stays as it is and the next session start tries
    // again.
    try {
        fetched = co_await _services.safespace->getMessages(partner, since, _services.chat.deviceId());
    } catch (...) {
        Logger::error(QStringLiteral("Safespace catch-up failed"), currentExceptionText());
        co_return;
    }
    if (!token.alive() || isDisposed() || _isUnmatched) co_return;
    // Taken out on this device: never shown again.
    fetched.removeIf([&](const SafeSpaceMessage &message) {
        // Both sets are needed: `local` was read before the fetch, while _removedIds also holds
        // what was taken out during it.
        return local.removedIds.contains(message.id) || _removedIds.contains(message.id);
    });
    if (!fetched.isEmpty()) co_await _conversation->receiveMissed(std::move(fetched));
}

void SafeSpaceChatController::_markRead() {
    if (_services.safespace)
        startDetached(_services.safespace->markRead(_match.partnerUuid), QStringLiteral("Safespace read mark"));
}

void SafeSpaceChatController::receiveFrame(const Json &frame) {
    if (isDisposed()) return;
    // Until the merge is done the list may lack the message a frame refers to, so frames are kept
    // in order of arrival.
    if (!_framesLive) {
        _waitingFrames.append(frame);
        return;
    }
    _conversation->receive(frame);
}

void SafeSpaceChatController::_setPartnerTyping(bool typing) {
    // Repeated typing frames stop here, so listeners hear only of a real change.
    if (typing == _isPartnerTyping) return;
    _isPartnerTyping = typing;
    notifyListeners();
}

void SafeSpaceChatController::_handleUnmatch() {
    // Set first, because it stops saving and keeps onMessagesChanged from refilling the cache
    // evicted below.
    _isUnmatched = true;
    _cancelTimer(_persistTimer);
    _services.inbox->evictConversationCache(_match.partnerUuid);
    notifyListeners();
    // Comes last, since the handler closes the page and may end this controller with it.
    if (_close) _close();
}

// ---- Sending ----

void SafeSpaceChatController::_insertAtTop(SafeSpaceMessage message) {
    // A late arrival takes its place by time; the page grows only when it
    // lands within it, so what was shown stays shown.
    if (insertByTime(std::move(message)) < _visibleCount) ++_visibleCount;
}

QCoro::Task<SendResult> SafeSpaceChatController::sendMessage(QString text) {
    const QString trimmed = text.trimmed();
    // Text of spaces only counts as empty. The return comes before the composer is touched, so the
    // chosen reply stays.
    if (trimmed.isEmpty() || _isUnmatched) co_return SendResult{};
    // Given to the engine as a callback, so the reply is taken and typing ended when the engine
    // asks for it. The reply is copied out before it is cleared.
    const auto takeComposer = [this] {
        const SafespaceReply reply{_replyingTo ? std::optional<QString>(_replyingTo->id) : std::nullopt, _replyingTo};
        _replyingTo.reset();
        _stopTyping();
        return reply;
    };
    const QString failed = QStringLiteral("Encryption failed, message not sent");
    // The text stays in _lastError until a later message is handed over.
    const auto showFailure = [this, failed] {
        _lastError = failed;
        notifyListeners();
    };
    const SendResult result = co_await _conversation->sendText(trimmed, takeComposer,
                                                               SafespaceTextFailure{failed, std::nullopt, showFailure});
    // Handed at once, without a wait in between: the chat is still open.
    if (result.handed()) _lastError.clear();
    co_return result;
}

void SafeSpaceChatController::_stopTyping() {
    _cancelTimer(_typingTimer);
    // The partner hears of the end only if the start was sent; otherwise cancelling the timer is
    // enough.
    if (!_typingSent) return;
    _typingSent = false;
    _conversation->send(safespace_frames::typing(false), false);
}

QCoro::Task<SendResult> SafeSpaceChatController::sendImage(PickedFile file, bool isOneTime) {
    co_return co_await _sendMedia(file.bytes, file.name, isOneTime, QStringLiteral("IMAGE"),
                                  QStringLiteral("sendImage error"));
}

QCoro::Task<SendResult> SafeSpaceChatController::sendVoice(QString filePath) {
    QFile file(filePath);
    // If the recording cannot be opened, the reply is dropped here, as _sendMedia would have done,
    // and the error text goes back in the result.
    if (!file.open(QIODevice::ReadOnly)) {
        _replyingTo.reset();
        Logger::error(QStringLiteral("sendVoice error"), file.errorString());
        co_return SendResult{SendOutcome::NotSent, {}, file.errorString()};
    }
    const QByteArray bytes = file.readAll();
    co_return co_await _sendMedia(bytes, QFileInfo(filePath).fileName(), false, QStringLiteral("VOICE"),
                                  QStringLiteral("sendVoice error"));
}

QCoro::Task<SendResult> SafeSpaceChatController::_sendMedia(QByteArray bytes, QString uploadName, bool isOneTime,
                                                            QString type, QString logText) {
    // Taken before the checks, so the reply is used up even when nothing is sent.
    const std::optional<ReplyPreview> reply = std::exchange(_replyingTo, std::nullopt);
    const std::optional<QString> device = _services.chat.deviceId();
    if (_isUnmatched || !device) co_return SendResult{};
    const std::optional<QString> replyId = reply ? std::optional<QString>(reply->id) : std::nullopt;
    // Shown as it is once sent: stamped then, with the upload's address and key.
    const auto shown = [this, type, isOneTime, reply = SafespaceReply{replyId, reply}](const MediaUpload &upload) {
        return _conversation->optimistic(type, upload.url, isOneTime, upload.fileKey, reply);
    };
    co_return co_await _conversation->sendMedia(*device, std::move(bytes), std::move(uploadName), isOneTime, type,
                                                replyId, shown, logText);
}

// The rule is a static function of the engine and uses no state of this controller; the same holds
// for canDeleteForEveryone.
bool SafeSpaceChatController::canEdit(const SafeSpaceMessage &message) const {
    return SafespaceConversation::canEdit(message);
}

QCoro::Task<void> SafeSpaceChatController::editMessage(QString messageId, QString text) {
    co_await _conversation->edit(messageId, text.trimmed(),
                                 QStringLiteral("SafeSpace edit send failed for ") + messageId);
}

bool SafeSpaceChatController::canDeleteForEveryone(const SafeSpaceMessage &message) const {
    return SafespaceConversation::canDeleteForEveryone(message);
}

void SafeSpaceChatController::deleteForEveryone(const QString &messageId) {
    _conversation->deleteForEveryone(messageId);
}

void SafeSpaceChatController::deleteMessageLocally(const QString &messageId) {
    // Roulette messages are not in the engine's list. The cached copy must be rewritten too, or
    // reopening the chat would bring the message back from there. An unknown id changes nothing
    // and notifies nobody.
    if (messageId.startsWith(kRoulettePrefix)) {
        const auto before = _rouletteHistory.size();
        _rouletteHistory.removeIf([&](const SafeSpaceMessage &m) { return m.id == messageId; });
        if (_rouletteHistory.size() == before) return;
        _services.inbox->cacheRouletteHistory(_match.partnerUuid, _rouletteHistory);
        notifyListeners();
        return;
    }
    _conversation->deleteLocally(messageId);
}

void SafeSpaceChatController::setReply(const SafeSpaceMessage &message) {
    // Copies the fields, so a later edit or deletion of the message leaves the preview as it is.
    ReplyPreview preview;
    preview.id = message.id;
    preview.content = message.content;
    preview.messageType = message.messageType;
    preview.senderId = message.isMine ? QStringLiteral("me") : _match.partnerUuid;
    _replyingTo = preview;
    notifyListeners();
}

void SafeSpaceChatController::clearReply() {
    _replyingTo.reset();
    notifyListeners();
}

void SafeSpaceChatController::sendReaction(const QString &messageId, const QString &emoji) {
    _conversation->sendReaction(messageId, emoji);
}

// Sends the start once and the end after kTypingIdleMs without another call. Five quick letters
// give one start and one end frame. Clearing the field sends nothing by itself; the end still
// comes from the timer.
void SafeSpaceChatController::handleTyping(const QString &text) {
    if (_isUnmatched) return;
    if (!text.isEmpty() && !_typingSent) {
        _typingSent = true;
        _conversation->send(safespace_frames::typing(true), false);
    }
    _cancelTimer(_typingTimer);
    _typingTimer = Clock::instance().schedule(kTypingIdleMs, guarded([this] {
                                                  _typingTimer = 0;
                                                  if (!_typingSent) return;
                                                  _typingSent = false;
                                                  _conversation->send(safespace_frames::typing(false), false);
                                              }));
}

// The server is told first and the local flag set only after that succeeded, so a failure leaves
// the message unmarked.
QCoro::Task<void> SafeSpaceChatController::markOneTimeViewed(QString messageId) {
    const LifetimeToken token = lifetimeToken();
    if (!_services.chat.media) co_return;
    try {
        co_await _services.chat.media->markSafeSpaceMessageViewed(messageId);
    } catch (...) {
        Logger::error(QStringLiteral("markOneTimeViewed error"), currentExceptionText());
        co_return;
    }
    if (!token.alive() || isDisposed()) co_return;
    // Looked up after the wait, because the list may have changed; a negative index means the
    // message is gone.
    const int index = messageIndexById(messageId);
    if (index < 0) co_return;
    replaceMessage(index, messages()[index].copyWith({.isOneTimeViewed = true}));
    notifyListeners();
}

std::optional<QString> SafeSpaceChatController::buildReportContext() const {
    // Built from all messages held, roulette history included, not just the page on show.
    return ReportContext::fromSafespaceMessages(_combined(), _match.displayName());
}

void SafeSpaceChatController::dispose() {
    if (isDisposed()) return;
    // Another chat may have become the active one meanwhile, and its entry must stay. Clearing
    // comes before the waiting frames are handed over, while the inbox would still leave this
    // conversation to the chat.
    if (_services.inbox->activePartnerUuid() == _match.partnerUuid) _services.inbox->setActivePartnerUuid(std::nullopt);
    QObject::disconnect(std::exchange(_sessionWatch, {}));
    if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    // Closed before they could be applied: the inbox takes them as its own.
    if (_account.current())
        for (const Json &frame : std::exchange(_waitingFrames, {}))
            _services.inbox->receive(frame);
    _cancelTimer(_typingTimer);
    // A running timer means an unsaved change, which is written now instead of being lost with the
    // timer.
    if (_persistTimer) {
        _cancelTimer(_persistTimer);
        _flush();
    }
    SafeController::dispose();
}

} // namespace cv::chat
