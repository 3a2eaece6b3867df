/*
 * Keeps a conversation list and its preview texts in step with the server and with live frames.
 * bind() takes the account, shows the cached list, subscribes and then calls refresh(), which
 * swaps in the server's list and fills previews from cached history, then from the archive and by
 * decrypting histories in the background. Frames pass through _onFrame to handlers that mark
 * entries read, reload the list or start a coroutine for a new message. Coroutines that touch
 * members after a wait first check a ticket or lifetime token taken before it. List changes are
 * made on a copy, assigned to _chats and then announced by _notify().
 */
#include "ui/chat/chat_list_controller.h"

#include <algorithm>
#include <vector>

#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/history/archive_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/notifications/notification_service.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"
#include "util/chat_markers.h"
#include "util/pending_saves.h"

namespace cv::chat {

namespace {

const QString kText = QStringLiteral("TEXT");

// A partner without an id gives an empty string, which callers test for before using it as a key.
QString partnerIdOf(const ChatPartner &entry) { return entry.partner.id.value_or(QString()); }

// Returns -1 when no entry has the id, and the first match when several do.
qsizetype indexOfPartner(const QList<ChatPartner> &chats, const QString &partnerId) {
    for (qsizetype i = 0; i < chats.size(); ++i)
        if (partnerIdOf(chats[i]) == partnerId) return i;
    return -1;
}

// An encrypted text with everything a decryption needs.
bool isDecryptableText(const ChatMessage &message, const std::optional<QString> &partnerUuid) {
    // The header, the sending device and the partner's uuid are the inputs of decryptMessage, so a
    // message lacking one of them is not tried.
    return message.encrypted && message.messageType == kText && message.ratchetHeader && message.senderDeviceId &&
           partnerUuid && !partnerUuid->isEmpty();
}

// The archive's newest message of a conversation; none on any failure.
QCoro::Task<std::optional<ChatMessage>> archivedLastOrNone(std::shared_ptr<ChatListService> chats, QString partnerId) {
    // Catching here keeps one failed fetch from ending the loop in _backfillPreviewsFromArchive
    // that awaits the others. The parameters are values because the caller passes a temporary id
    // that is gone when the coroutine resumes.
    try {
        co_return co_await chats->fetchArchivedLastMessage(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("ChatListController: archive preview failed"), currentExceptionText());
    }
    co_return std::nullopt;
}

// A stored or archived copy that predates a later edit or deletion for
// everyone of the message it copies: its text is no longer the message's.
bool isOutdatedCopy(const ChatMessage &copy, const ChatMessage &current) {
    // Copies of a different message are not judged here and count as not outdated.
    if (copy.id != current.id) return false;
    if (current.deletedForAll) return true;
    // With the current message edited at 10:05, a copy without an edit time or one edited at 10:00
    // is outdated; a copy edited at 10:05 is not.
    return current.editedAt && (!copy.editedAt || *copy.editedAt < *current.editedAt);
}

// Stands in for a partner the server does not list yet, built from the id alone; the next
// successful refresh() replaces it with whatever the server returns.
Identity placeholderPartner(const QString &partnerId) {
    Identity partner;
    partner.id = partnerId;
    partner.shareLocation = true;
    partner.ghostMode = false;
    return partner;
}

} // namespace

ChatListController::ChatListController(ChatListServices services) : _services(std::move(services)) {}

ChatListController::~ChatListController() {
    // Both are expired before unsubscribing, so a frame handler or a suspended coroutine that runs
    // later finds its guard or ticket out of date and leaves the members alone.
    _lifetime.expire();
    _account.expire();
    if (_unsubscribe) _unsubscribe();
}

QCoro::Task<void> ChatListController::bind(Identity identity) {
    // Taken before the wait on reset(), because the controller itself may be gone when bind()
    // resumes.
    const LifetimeToken lifetime = _lifetime.token();
    const std::optional<QString> userUuid = identity.userUuid;
    // The account is compared by user uuid, so a changed identity of the same user takes the else
    // branch and keeps list, previews and subscription.
    if (!_account.isBoundTo(userUuid)) {
        co_await reset();
        if (!lifetime.alive()) co_return;
        // Identity and binding are set before the subscription, since _handleMessageFrame rejects
        // messages while _myId() is empty and the coroutines it starts take their ticket from
        // _account.
        _identity = identity;
        _account.bind(userUuid);
        // Detached, so binding does not wait for the archive to finish.
        if (_services.archive) startDetached(_services.archive->flushPending(), QStringLiteral("Archive flush"));
        // A cached list is shown and ends the loading state before the server has answered;
        // without one, isLoading() stays true until refresh() succeeds.
        if (const auto &cached = _services.chats->cachedChats()) {
            _chats = *cached;
            _isLoading = false;
            _notify();
        }
        _subscribe();
    } else {
        _identity = identity;
    }
    co_await refresh();
}

// There is no suspension point, and a QCoro task starts running when called, so the state is
// cleared and changed() is emitted before the caller gets the task back.
QCoro::Task<void> ChatListController::reset() {
    _resetState();
    _notify();
    co_return;
}

void ChatListController::_resetState() {
    // Ending the binding first makes tickets already handed out stale, so coroutines still waiting
    // drop their results instead of refilling the cleared members.
    _account.reset();
    if (_unsubscribe) {
        // The member is emptied before the call, so isListening() is already false while
        // unsubscribing and a nested reset would not call it a second time.
        const WebSocketService::Unsubscribe unsubscribe = std::exchange(_unsubscribe, nullptr);
        unsubscribe();
    }
    // _openConversations is not cleared with the rest: its counts belong to open chats, whose
    // conversationClosed() calls are still to come.
    _identity.reset();
    _chats = QList<ChatPartner>();
    _previews.clear();
    _archiveBackfillAttempted.clear();
    _isLoading = true;
}

QCoro::Task<void> ChatListController::refresh() {
    // Unbound there is no account whose list this could be.
    if (!_identity) co_return;
    // The ticket must be taken before the wait; taken afterwards it would belong to whatever
    // account is bound by then.
    const ui::AccountBinding::Ticket binding = _account.ticket();
    const QList<ChatPartner> chats = co_await _services.chats->getChats();
    if (!binding.current()) co_return;
    // Cached previews and read marks are in place before the single _notify(), so listeners do not
    // see the new list with an open conversation still unread.
    _decryptPreviewsFromCache(chats);
    _cacheNicknames(chats);
    _chats = chats;
    _markOpenRead(_chats);
    _isLoading = false;
    _notify();
    // The slower sources start after the list is out, and they pick just the entries that still
    // lack a preview.
    _startBackgroundPreviews(chats);
}

QCoro::Task<void> ChatListController::deleteChat(QString partnerId) {
    QList<ChatPartner> kept;
    // std::as_const keeps the range loop from detaching the implicitly shared list.
    for (const ChatPartner &entry : std::as_const(_chats))
        if (partnerIdOf(entry) != partnerId) kept.append(entry);
    _chats = kept;
    _previews.remove(partnerId);
    _notify();
    // Not rolled back: a refused deletion shows the conversation again at the next refresh.
    co_await _services.chats->deleteChat(partnerId);
}

void ChatListController::_subscribe() {
    // The lifetime guard wraps the callback because it captures this and the connection may
    // outlive the controller.
    _unsubscribe = _services.live->subscribe(QString::fromLatin1(kMessagesDestination),
                                             _lifetime.guard([this](const StompFrame &frame) { _onFrame(frame); }));
}

void ChatListController::_onFrame(const StompFrame &frame) {
    if (frame.body.isEmpty()) return;
    // Nothing may escape into the live connection's delivery.
    try {
        const Json json = parseJson(frame.body);
        // Thrown inside the try so that valid JSON of the wrong shape is logged and dropped by the
        // same catch as malformed text. Failures inside the coroutines started from here stay in
        // their tasks and do not reach that catch.
        if (!json.is_object()) throw JsonTypeError("the frame is not a JSON object");
        _handleIncomingMessage(json);
    } catch (...) {
        Logger::error(QStringLiteral("ChatListController: WS frame decode failed"), currentExceptionText());
    }
}

void ChatListController::_handleIncomingMessage(const Json &frame) {
    ChatFrameHandlers handlers;
    handlers.onReadSelf = [this](const Json &f) { _handleReadSelf(f); };
    // Edit frames name the message under "id", deletion frames under "message_id". Both lead to a
    // reload instead of a change to the entry in place.
    handlers.onEdit = [this](const Json &f) { _refreshIfLastMessage(json::idText(f, "id")); };
    handlers.onDelete = [this](const Json &f) { _refreshIfLastMessage(json::idText(f, "message_id")); };
    dispatchChatFrame(
        frame, [this](const Json &f) { _handleMessageFrame(f); }, handlers);
}

void ChatListController::_handleMessageFrame(const Json &frame) {
    ChatMessage message = ChatMessage::fromJson(frame);
    // The queue is the account's own; a message of two other identities (or
    // of none) has no conversation in this list.
    const QString myId = _myId();
    if (myId.isEmpty() || (message.senderId != myId && message.recipientId != myId) ||
        message.senderId == message.recipientId) {
        Logger::error(QStringLiteral("ChatListController: message of another conversation ignored"));
        return;
    }
    // Either end may be the partner: the recipient for a message sent from this account, the
    // sender for one received.
    const bool known = std::any_of(_chats.cbegin(), _chats.cend(), [&](const ChatPartner &entry) {
        const QString id = partnerIdOf(entry);
        return id == message.senderId || id == message.recipientId;
    });
    // A listed partner's identity is at hand, so the entry can be updated directly. An unlisted
    // one must first be looked up through getChats().
    if (known)
        startDetached(_updateExistingChat(std::move(message)), QStringLiteral("Chat list update"));
    else
        startDetached(_handleFirstMessageFromNewPartner(std::move(message)), QStringLiteral("Chat list new partner"));
}

QCoro::Task<void> ChatListController::_updateExistingChat(ChatMessage message) {
    // Quitting waits until a decrypted text is handed to the store.
    const PendingSaves::Hold arriving = PendingSaves::instance().hold();
    const ui::AccountBinding::Ticket binding = _account.ticket();
    const qsizetype found = [&] {
        for (qsizetype i = 0; i < _chats.size(); ++i) {
            const QString id = partnerIdOf(_chats[i]);
            if (id == message.senderId || id == message.recipientId) return i;
        }
        return qsizetype(-1);
    }();
    if (found < 0) co_return;
    // Copied, not referenced, because _chats may be replaced while the decryption below is
    // awaited.
    const Identity partner = _chats[found].partner;
    const QString partnerId = partner.id.value_or(QString());
    const bool mine = _isMine(message);

    std::optional<QString> preview;
    if (!mine && isDecryptableText(message, partner.userUuid)) {
        preview = co_await _decryptText(message, partner.userUuid);
        if (!binding.current()) co_return;
        // Saved before the age check further down, so the text is kept even when a newer message
        // already holds the entry and this one changes nothing in the list.
        if (preview) _persistDecrypted(partnerId, message, *preview);
        // Replaces the preview of the previous message, which would otherwise stand beside the new
        // one; tilePreview turns this exact text into the encrypted chip.
        if (!preview) preview = kEncryptedPreview;
    } else if (mine && message.encrypted) {
        preview = _previewOfOwnOtherDeviceMessage(partnerId, message);
    }

    // The list may have changed during the decryption: the entry is found
    // again by partner, and a message older than the one it holds (frames
    // that finished out of order) changes nothing.
    QList<ChatPartner> chats = _chats;
    const qsizetype index = indexOfPartner(chats, partnerId);
    if (index >= 0) {
        // Equal timestamps pass, so the later arrival wins a tie.
        if (chats[index].lastMessage.timestamp > message.timestamp) co_return;
        chats.removeAt(index);
    }
    // Removing and prepending moves the conversation to the top: an entry at index 3 goes to 0 and
    // the three before it shift down by one. If it was deleted during the wait, the message brings
    // it back with the partner saved above.
    chats.prepend(ChatPartner{partner, message});
    if (_openConversations.contains(partnerId)) _markRead(chats, partnerId);
    _chats = chats;
    if (preview) _previews.insert(partnerId, *preview);
    _notify();
}

QCoro::Task<std::optional<QString>> ChatListController::_decryptText(ChatMessage message,
                                                                     std::optional<QString> partnerUuid) {
    try {
        // The empty fallbacks satisfy the argument types; callers check that header, device and
        // uuid are present before calling.
        co_return co_await _services.encryption->decryptMessage(message.content, message.ratchetHeader.value_or(""),
                                                                partnerUuid.value_or(""),
                                                                message.senderDeviceId.value_or(""));
    } catch (...) {
        Logger::error(QStringLiteral("ChatListController: preview decryption failed"), currentExceptionText());
    }
    co_return std::nullopt;
}

std::optional<QString> ChatListController::_previewOfOwnOtherDeviceMessage(const QString &partnerId,
                                                                           const ChatMessage &message) const {
    // Own encrypted messages are not passed to _decryptText; their text can come just from a copy
    // already held in the cached history.
    const auto history = _services.chats->getCachedChatHistory(partnerId);
    if (!history) return std::nullopt;
    const auto readable = std::find_if(history->cbegin(), history->cend(), [&](const ChatMessage &held) {
        return held.id == message.id && !held.encrypted && held.content != ChatMarkers::kOwnUndecryptable;
    });
    // Prefers the readable copy of this very message, then the first one held. With an empty
    // history it takes the message itself, which the caller passes encrypted, so the result is
    // none.
    const ChatMessage &taken =
        readable != history->cend() ? *readable : (history->isEmpty() ? message : history->first());
    if (taken.encrypted || !ChatMarkers::isUsablePreview(taken.content)) return std::nullopt;
    return taken.content;
}

QCoro::Task<void> ChatListController::_handleFirstMessageFromNewPartner(ChatMessage message) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    const bool mine = _isMine(message);
    const QString partnerId = mine ? message.recipientId : message.senderId;
    QList<ChatPartner> chats;
    qsizetype found = -1;
    // Makes up to four fetches: at once, then after further waits of 400, 1200 and 2500 ms, 4.1 s
    // of waiting in total. It stops as soon as the partner is listed, and the ticket is checked
    // after each wait and each fetch.
    for (std::size_t attempt = 0; attempt <= kNewPartnerRetryDelaysMs.size() && found < 0; ++attempt) {
        if (attempt > 0) {
            co_await delay(kNewPartnerRetryDelaysMs[attempt - 1]);
            if (!binding.current()) co_return;
        }
        chats = co_await _services.chats->getChats();
        if (!binding.current()) co_return;
        found = indexOfPartner(chats, partnerId);
    }
    // After the last miss the conversation is shown anyway, with a placeholder partner and the
    // message at the top. When the partner was found, the server's own entry is used as it came.
    if (found < 0) {
        chats.prepend(ChatPartner{placeholderPartner(partnerId), message});
        found = 0;
    }
    const Identity partner = chats[found].partner;

    std::optional<QString> preview;
    if (!mine && isDecryptableText(message, partner.userUuid)) {
        // The hold starts here and not at the top of the function, so the retry waits do not delay
        // quitting.
        const PendingSaves::Hold arriving = PendingSaves::instance().hold();
        preview = co_await _decryptText(message, partner.userUuid);
        if (!binding.current()) co_return;
        // The ratchet reads a message once: unless kept now, the first text of
        // a new partner could never be shown again.
        if (preview) _persistDecrypted(partnerId, message, *preview);
    }
    // Runs before the new text is inserted below, so the freshly decrypted text wins over an older
    // cached one.
    _decryptPreviewsFromCache(chats);
    _cacheNicknames(chats);
    _markOpenRead(chats);
    _chats = chats;
    _isLoading = false;
    if (preview) _previews.insert(partnerId, *preview);
    _notify();
    _startBackgroundPreviews(chats);
}

void ChatListController::_persistDecrypted(const QString &partnerId, const ChatMessage &message,
                                           const QString &plaintext) {
    if (partnerId.isEmpty()) return;
    // The copy keeps the message's other fields, so later history lookups can match it by id and,
    // since encrypted is now false, take its content as readable.
    ChatMessage::Changes plain;
    plain.content = plaintext;
    plain.encrypted = false;
    // The save is not awaited; PendingSaves tracks it, so callers can update the list straight
    // away.
    PendingSaves::instance().track(_services.chats->persistDecryptedMessage(partnerId, message.copyWith(plain)),
                                   QStringLiteral("Chat list persist"));
}

void ChatListController::_handleReadSelf(const Json &frame) {
    // The conversation is identified by the partner's id, the same key the list lookup uses.
    const auto conversation = json::idText(frame, "conversation_id");
    if (!conversation) return;
    QList<ChatPartner> chats = _chats;
    // Nothing is announced when the entry is missing, already read or ends with an own message.
    if (!_markRead(chats, *conversation)) return;
    _chats = chats;
    _notify();
}

void ChatListController::conversationOpened(const QString &partnerId) {
    if (partnerId.isEmpty()) return;
    // Counted, not flagged: with two chats open on the same partner, closing one leaves 1 and the
    // conversation still counts as open. operator[] starts a new key at 0.
    ++_openConversations[partnerId];
    QList<ChatPartner> chats = _chats;
    if (!_markRead(chats, partnerId)) return;
    _chats = chats;
    _notify();
}

void ChatListController::conversationClosed(const QString &partnerId) {
    const auto open = _openConversations.find(partnerId);
    if (open == _openConversations.end()) return;
    // The key is removed at zero because _updateExistingChat and _markOpenRead go by its presence,
    // not by its count.
    if (--*open <= 0) _openConversations.erase(open);
}

bool ChatListController::_markRead(QList<ChatPartner> &chats, const QString &partnerId) const {
    const qsizetype index = indexOfPartner(chats, partnerId);
    if (index < 0) return false;
    const ChatMessage &last = chats[index].lastMessage;
    // An own last message is left alone, since its read flag does not speak of this user's
    // reading.
    if (last.isRead || last.recipientId != _myId()) return false;
    ChatMessage::Changes read;
    read.isRead = true;
    // `last` refers to the slot being overwritten; copyWith builds the new message completely
    // before the assignment, so it is still intact when read.
    chats[index].lastMessage = last.copyWith(read);
    return true;
}

void ChatListController::_markOpenRead(QList<ChatPartner> &chats) const {
    for (auto open = _openConversations.cbegin(); open != _openConversations.cend(); ++open)
        _markRead(chats, open.key());
}

void ChatListController::_refreshIfLastMessage(const std::optional<QString> &messageId) {
    if (!messageId) return;
    // Just the last message of a conversation appears in the list, so changes to older ones need
    // no reload.
    const auto entry = std::find_if(_chats.cbegin(), _chats.cend(),
                                    [&](const ChatPartner &e) { return e.lastMessage.id == *messageId; });
    if (entry == _chats.cend()) return;
    // The id is copied out because refresh() replaces the list the iterator points into.
    const QString partnerId = partnerIdOf(*entry);
    // Clearing both the attempt mark and the preview makes the entry a candidate again; otherwise
    // the background passes would skip it and the old text would stay.
    _archiveBackfillAttempted.remove(partnerId);
    _previews.remove(partnerId);
    startDetached(refresh(), QStringLiteral("Chat list refresh"));
}

void ChatListController::_decryptPreviewsFromCache(const QList<ChatPartner> &chats) {
    for (const ChatPartner &entry : chats) {
        const QString partnerId = partnerIdOf(entry);
        // A message deleted for everyone must not come back as a preview from a local copy.
        if (partnerId.isEmpty() || entry.lastMessage.deletedForAll) continue;
        const auto history = _services.chats->getCachedChatHistory(partnerId);
        if (!history || history->isEmpty()) continue;
        // A readable copy of the listed message itself is preferred; without one the first held
        // message is considered.
        const auto readable = std::find_if(history->cbegin(), history->cend(), [&](const ChatMessage &held) {
            return held.id == entry.lastMessage.id && !held.encrypted && held.content != ChatMarkers::kOwnUndecryptable;
        });
        const ChatMessage &taken = readable != history->cend() ? *readable : history->first();
        // Unlike the background passes, this overwrites an existing preview. When nothing
        // qualifies, the earlier preview stays.
        if (!taken.encrypted && !isOutdatedCopy(taken, entry.lastMessage) &&
            ChatMarkers::isUsablePreview(taken.content))
            _previews.insert(partnerId, taken.content);
    }
}

void ChatListController::_startBackgroundPreviews(const QList<ChatPartner> &chats) {
    // The two passes run side by side on their own copies of the list. Both look at _hasPreview
    // again before inserting, so the first text found for a partner stays.
    startDetached(_backfillPreviewsFromArchive(chats), QStringLiteral("Chat list archive previews"));
    startDetached(_eagerDecryptEncryptedPreviews(chats), QStringLiteral("Chat list previews"));
}

QCoro::Task<void> ChatListController::_backfillPreviewsFromArchive(QList<ChatPartner> chats) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    QList<ChatPartner> candidates;
    for (const ChatPartner &entry : chats) {
        const QString partnerId = partnerIdOf(entry);
        // The archive keeps the text of a message deleted for everyone; it is no preview.
        if (!partnerId.isEmpty() && entry.lastMessage.messageType == kText && !entry.lastMessage.deletedForAll &&
            !_hasPreview(partnerId) && !_archiveBackfillAttempted.contains(partnerId))
            candidates.append(entry);
    }
    if (candidates.isEmpty()) co_return;
    // Marked before anything is fetched, so an overlapping refresh asks no twice.
    for (const ChatPartner &entry : std::as_const(candidates))
        _archiveBackfillAttempted.insert(partnerIdOf(entry));

    // Started together, awaited one by one.
    std::vector<QCoro::Task<std::optional<ChatMessage>>> fetches;
    // The index of a fetch equals the index of its candidate, which the loop below relies on to
    // pair results with entries.
    for (const ChatPartner &entry : std::as_const(candidates))
        fetches.push_back(archivedLastOrNone(_services.chats, partnerIdOf(entry)));
    QMap<QString, QString> found;
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        const std::optional<ChatMessage> archived = co_await fetches[i];
        if (!binding.current()) co_return;
        const ChatPartner &entry = candidates[qsizetype(i)];
        // The ids must match: if the archive's newest message is older than the listed one, its
        // text would describe the wrong message.
        if (archived && archived->id == entry.lastMessage.id && !isOutdatedCopy(*archived, entry.lastMessage) &&
            ChatMarkers::isUsablePreview(archived->content))
            found.insert(partnerIdOf(entry), archived->content);
    }
    bool added = false;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        // Checked again because a live message or the other pass may have supplied a preview
        // during the waits; that one is not replaced.
        if (_hasPreview(it.key())) continue;
        _previews.insert(it.key(), it.value());
        added = true;
    }
    if (added) _notify();
}

QCoro::Task<void> ChatListController::_eagerDecryptEncryptedPreviews(QList<ChatPartner> chats) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    QList<ChatPartner> candidates;
    // Chosen by encryption and not by message type, so an encrypted voice message or image also
    // leads to a search for the newest readable text.
    for (const ChatPartner &entry : chats)
        if (!partnerIdOf(entry).isEmpty() && entry.lastMessage.encrypted && !_hasPreview(partnerIdOf(entry)))
            candidates.append(entry);
    if (candidates.isEmpty()) co_return;

    std::vector<QCoro::Task<std::optional<QString>>> walks;
    // Walks of different partners overlap, while the messages within one walk are decrypted
    // strictly one after another.
    for (const ChatPartner &entry : std::as_const(candidates))
        walks.push_back(_newestReadableText(entry));
    QMap<QString, QString> found;
    for (std::size_t i = 0; i < walks.size(); ++i) {
        const std::optional<QString> text = co_await walks[i];
        if (!binding.current()) co_return;
        if (text) found.insert(partnerIdOf(candidates[qsizetype(i)]), *text);
    }
    // Results are gathered first and inserted together, so listeners get at most one changed() for
    // the whole pass.
    bool added = false;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (_hasPreview(it.key())) continue;
        _previews.insert(it.key(), it.value());
        added = true;
    }
    if (added) _notify();
}

QCoro::Task<std::optional<QString>> ChatListController::_newestReadableText(ChatPartner entry) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    const QString partnerId = partnerIdOf(entry);
    QList<ChatMessage> history;
    try {
        history = co_await _services.chats->getChatHistory(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("ChatListController: history preview failed"), currentExceptionText());
        co_return std::nullopt;
    }
    // Without the partner's uuid nothing can be decrypted, and the walk gives up even if the
    // history holds plain texts.
    if (!binding.current() || !entry.partner.userUuid) co_return std::nullopt;
    // A stable sort keeps messages with equal timestamps in the order the history gave them.
    std::stable_sort(history.begin(), history.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp < b.timestamp; });
    // Oldest first, one after the other: the ratchet reads a chain in order.
    std::optional<QString> candidate;
    for (const ChatMessage &message : std::as_const(history)) {
        if (message.encrypted) {
            // Own messages and those without header or device are passed over; they do not end the
            // walk.
            if (!message.ratchetHeader || !message.senderDeviceId || _isMine(message)) continue;
            const std::optional<QString> plain = co_await _decryptText(message, entry.partner.userUuid);
            if (!binding.current()) co_return std::nullopt;
            // Other message types are decrypted too, to keep the chain in order, but just texts
            // become the candidate. For a usable plain text, then a text that fails to decrypt,
            // then an encrypted voice message, the result is the first one.
            if (plain && message.messageType == kText) candidate = plain;
        } else if (ChatMarkers::isUsablePreview(message.content)) {
            candidate = message.content;
        }
    }
    co_return candidate;
}

void ChatListController::_cacheNicknames(const QList<ChatPartner> &chats) {
    if (!_services.notifications) return;
    QMap<QString, QString> nicknames;
    // A placeholder partner has no nickname yet; it must not blank a known one.
    for (const ChatPartner &entry : chats)
        if (!partnerIdOf(entry).isEmpty() && !entry.partner.nickname.isEmpty())
            nicknames.insert(partnerIdOf(entry), entry.partner.nickname);
    if (nicknames.isEmpty()) return;
    // Detached, so neither the list nor its previews wait for the nicknames to be stored.
    startDetached(_services.notifications->cacheNicknames(nicknames), QStringLiteral("Notification nicknames"));
}

bool ChatListController::_isMine(const ChatMessage &message) const {
    const QString myId = _myId();
    // The empty check matters while unbound: otherwise a message with an empty sender would count
    // as the user's own.
    return !myId.isEmpty() && message.senderId == myId;
}

// Empty both when unbound and when the identity has no id; callers treat the two alike.
QString ChatListController::_myId() const { return _identity ? _identity->id.value_or(QString()) : QString(); }

} // namespace cv::chat
