/*
 * Takes the decoded frames of the Safespace destination and applies them to conversations that are
 * not open on screen. Incoming JSON goes through _handleFrame, which reads the ids and starts a
 * detached coroutine; that coroutine changes the stored list through the shared history, then the
 * in-memory caches and the archive, and emits changed(). Each of these coroutines takes an account
 * ticket before its first wait and checks it after a wait before touching members again, so a
 * reset, a rebind or the destruction of the controller ends it. bind() has to run before frames
 * arrive, because the tickets and the own user uuid come from the binding.
 */
#include "ui/safespace/safespace_inbox_controller.h"

#include <QStringList>
#include <algorithm>

#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/safespace/safespace_edit_frame.h"
#include "ui/safespace/safespace_history.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"

namespace cv::chat {

namespace {

// The parameters are taken by value because a coroutine keeps its own copies in its frame, while
// the closure that called it may be gone before it resumes.
QCoro::Task<std::optional<SafeSpaceMessage>> editedCopy(Json frame, SafeSpaceMessage old,
                                                        std::optional<QString> deviceId, std::optional<QString> sender,
                                                        std::shared_ptr<EncryptionService> encryption) {
    const std::optional<SafespaceEdit> edit =
        co_await readSafespaceEdit(std::move(frame), old, std::move(deviceId), std::move(sender), encryption);
    // Nothing readable for this device leaves the stored message as it is: the empty answer tells
    // applyChange to write nothing.
    if (!edit) co_return std::nullopt;
    // The new content is already decrypted, so the encrypted flag is cleared together with the
    // text; one without the other would make readers treat plain text as cipher text.
    co_return old.copyWith({.content = edit->content, .editedAt = edit->editedAt, .encrypted = false});
}

// The list replaces the old one and is not merged: a message with three reactions and a frame with
// one ends up with one.
QCoro::Task<std::optional<SafeSpaceMessage>> withReactions(QList<MessageReaction> reactions, SafeSpaceMessage old) {
    old.reactions = std::move(reactions);
    co_return old;
}

} // namespace

SafespaceInboxController::SafespaceInboxController(SafespaceInboxServices services) : _services(std::move(services)) {
    // The history writes for the account bound when a change is made; once
    // this inbox is gone no ticket is current.
    if (_services.history)
        _services.history->setAccountSource(
            [lifetime = _lifetime.token(), binding = &_account]() -> ui::AccountBinding::Ticket {
                // The closure holds a bare pointer to _account and the history is shared, so it
                // can be called after this object is gone. The lifetime token must therefore be
                // tested before the pointer is used.
                return lifetime.alive() ? binding->ticket() : ui::AccountBinding::Ticket();
            });
}

// Both guards expire before the unsubscribe, so a frame or a coroutine that still comes through
// finds them dead and does not touch the members being destroyed.
SafespaceInboxController::~SafespaceInboxController() {
    _lifetime.expire();
    _account.expire();
    if (_unsubscribe) _unsubscribe();
}

// The lifetime token is taken before the wait on reset(), since the object may be destroyed
// meanwhile and members may not be read until the token is checked. The account is bound before
// subscribing, so the first frame already gets a ticket of the new account.
QCoro::Task<void> SafespaceInboxController::bind(Identity identity) {
    const LifetimeToken lifetime = _lifetime.token();
    if (_account.isBoundTo(identity.userUuid)) co_return;
    co_await reset();
    if (!lifetime.alive()) co_return;
    _account.bind(identity.userUuid);
    _unsubscribe = _services.live->subscribe(QString::fromLatin1(kDestination),
                                             _lifetime.guard([this](const StompFrame &frame) { receiveFrame(frame); }));
}

// The binding goes first: work in flight for the old account then holds a stale ticket and cannot
// refill the maps cleared below. The body never suspends; co_return only makes it a coroutine.
QCoro::Task<void> SafespaceInboxController::reset() {
    _account.reset();
    // The member is emptied before the call, so isListening() is already false inside it and a
    // second reset does not unsubscribe twice.
    if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    _activePartnerUuid.reset();
    _previews.clear();
    _partnerByMessageId.clear();
    _conversations.clear();
    _rouletteHistories.clear();
    _announcedMatches.clear();
    co_return;
}

std::optional<QString> SafespaceInboxController::previewById(const QString &messageId) const {
    const auto found = _previews.constFind(messageId);
    if (found == _previews.constEnd()) return std::nullopt;
    return *found;
}

// No value means nothing was cached; a cached conversation without messages answers an empty list
// instead.
std::optional<QList<SafeSpaceMessage>> SafespaceInboxController::cachedConversation(const QString &partnerUuid) const {
    const auto found = _conversations.constFind(partnerUuid);
    if (found == _conversations.constEnd()) return std::nullopt;
    return *found;
}

void SafespaceInboxController::cacheConversation(const QString &partnerUuid, QList<SafeSpaceMessage> messages) {
    _conversations.insert(partnerUuid, std::move(messages));
}

std::optional<QList<SafeSpaceMessage>>
SafespaceInboxController::cachedRouletteHistory(const QString &partnerUuid) const {
    const auto found = _rouletteHistories.constFind(partnerUuid);
    if (found == _rouletteHistories.constEnd()) return std::nullopt;
    return *found;
}

void SafespaceInboxController::cacheRouletteHistory(const QString &partnerUuid, QList<SafeSpaceMessage> messages) {
    _rouletteHistories.insert(partnerUuid, std::move(messages));
}

void SafespaceInboxController::evictConversationCache(const QString &partnerUuid) {
    _conversations.remove(partnerUuid);
    _rouletteHistories.remove(partnerUuid);
}

// The catch covers the decoding and the handlers up to the point where their coroutines first
// suspend. A failure after that no longer passes through here.
void SafespaceInboxController::receiveFrame(const StompFrame &frame) {
    if (frame.body.isEmpty()) return;
    // Nothing may escape into the live connection's delivery.
    try {
        const Json json = parseJson(frame.body);
        if (!json.is_object()) throw JsonTypeError("the frame is not a JSON object");
        _handleFrame(json);
    } catch (...) {
        Logger::error(QStringLiteral("SafespaceInbox: frame decode failed"), currentExceptionText());
    }
}

// Messages of the active partner are dropped further down, so a closing chat has to clear the
// active mark before it hands its frames back.
void SafespaceInboxController::receive(const Json &frame) {
    try {
        _handleFrame(frame);
    } catch (...) {
        Logger::error(QStringLiteral("SafespaceInbox: frame handling failed"), currentExceptionText());
    }
}

// A frame without the id its handler needs is ignored. The handlers pass copies to their
// coroutines, so the frame need not outlive this call.
void SafespaceInboxController::_handleFrame(const Json &frame) {
    ChatFrameHandlers handlers;
    handlers.onUnmatch = [this](const Json &f) {
        const QString partner = json::idTextOr(f, "partner_id");
        if (!partner.isEmpty()) startDetached(_purgeConversation(partner), QStringLiteral("Safespace unmatch purge"));
    };
    handlers.onDelete = [this](const Json &f) {
        const std::optional<QString> id = json::idText(f, "message_id");
        if (id && !id->isEmpty()) startDetached(_applyDeletion(*id), QStringLiteral("Safespace inbox deletion"));
    };
    // An edit names its message under "id", where a deletion and a reaction update use
    // "message_id".
    handlers.onEdit = [this](const Json &f) {
        const std::optional<QString> id = json::idText(f, "id");
        if (!id || id->isEmpty()) return;
        startDetached(_applyChange(*id, _editChange(f), true), QStringLiteral("Safespace inbox edit"));
    };
    handlers.onReaction = [this](const Json &f) {
        const std::optional<QString> id = json::idText(f, "message_id");
        if (!id || id->isEmpty()) return;
        const auto list = json::array(f, "reactions");
        // A frame without a "reactions" array counts as an empty list, which takes all reactions
        // off the message.
        const QList<MessageReaction> reactions = list ? MessageReaction::listFromJson(*list) : QList<MessageReaction>();
        // The list is captured by value because the change runs later, in the history's turn, and
        // may be built once for each candidate partner.
        ChangeFor change = [reactions](const QString &) -> SafespaceHistory::MessageChange {
            return [reactions](SafeSpaceMessage old) { return withReactions(reactions, std::move(old)); };
        };
        startDetached(_applyChange(*id, std::move(change), false), QStringLiteral("Safespace inbox reaction"));
    };
    handlers.onMatchCreated = [this](const Json &f) {
        const QString partner = json::idTextOr(f, "partner_id");
        if (partner.isEmpty()) return;
        std::optional<DateTime> matchedAt;
        // Without "matched_at" the time stays empty, and _purgeStaleHistory then drops the whole
        // history unless the match is already known.
        if (const auto text = json::optionalString(f, "matched_at")) matchedAt = DateTime::parse(*text);
        startDetached(_purgeStaleHistory(partner, matchedAt), QStringLiteral("Safespace match purge"));
    };
    dispatchChatFrame(
        frame, [this](const Json &f) { _handleMessageFrame(f); }, handlers);
}

void SafespaceInboxController::_handleMessageFrame(const Json &frame) {
    const std::optional<QString> ownDevice = _services.deviceId ? _services.deviceId() : std::nullopt;
    SafeSpaceMessage message = SafeSpaceMessage::fromJson(frame, ownDevice);
    const QString partner = message.partnerUuid.value_or(QString());
    // When no chat is open the mark is empty, and an empty optional never equals a partner uuid,
    // so nothing is filtered by it.
    if (partner.isEmpty() || partner == _activePartnerUuid || message.isMine) return;
    // _decryptAndStore dereferences the ratchet header and the sender's device id without a test
    // of its own, so this check is its precondition.
    if (message.messageType != QLatin1String("TEXT") || !message.encrypted || !message.ratchetHeader ||
        !message.senderDeviceId)
        return;
    startDetached(_decryptAndStore(std::move(message), partner), QStringLiteral("Safespace inbox message"));
}

// When decryption fails, nothing is stored, previewed or announced. This path does not call
// markReceivedUpTo in either case.
QCoro::Task<void> SafespaceInboxController::_decryptAndStore(SafeSpaceMessage message, QString partnerUuid) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    QString plaintext;
    try {
        plaintext = co_await _services.encryption->decryptMessage(message.content, *message.ratchetHeader, partnerUuid,
                                                                  *message.senderDeviceId);
    } catch (...) {
        Logger::error(QStringLiteral("SafespaceInbox: decrypt failed for ") + message.id, currentExceptionText());
        co_return;
    }
    // The chat opened meanwhile, or the account changed: not ours to store.
    if (!binding.current() || _activePartnerUuid == partnerUuid) co_return;
    // Text and flag change before the merge, so the list, the archive and the preview all get the
    // same decrypted copy.
    message.content = plaintext;
    message.encrypted = false;
    _previews.insert(message.id, plaintext);
    // Noted before the wait on the merge, so an edit or deletion that arrives during the save
    // already finds the right conversation.
    _partnerByMessageId.insert(message.id, partnerUuid);
    co_await _services.history->merge(partnerUuid, {message}, {}, binding);
    if (!binding.current()) co_return;
    _services.history->archive(partnerUuid, {message}, binding);
    emit changed();
}

// The partner noted when the message was stored comes first, then the cached matches without
// repeats: a message noted for B with matches A, B, C gives B, A, C. An empty answer means the
// frame changes nothing.
QStringList SafespaceInboxController::_candidatePartners(const QString &messageId) const {
    QStringList partners;
    if (const auto known = _partnerByMessageId.constFind(messageId); known != _partnerByMessageId.constEnd())
        partners.append(*known);
    if (_services.safespace && _services.safespace->cachedMatches())
        for (const Match &match : *_services.safespace->cachedMatches())
            if (!partners.contains(match.partnerUuid)) partners.append(match.partnerUuid);
    return partners;
}

// Device and account are read now, while the frame's account is still bound, because the change
// itself runs later.
SafespaceInboxController::ChangeFor SafespaceInboxController::_editChange(const Json &frame) const {
    const std::optional<QString> device = _services.deviceId ? _services.deviceId() : std::nullopt;
    const std::optional<QString> own = _account.account();
    return [frame, device, own, encryption = _services.encryption](const QString &partner) {
        return SafespaceHistory::MessageChange([frame, device, own, partner, encryption](SafeSpaceMessage old) {
            // The sender depends on the stored message, not on the frame: an own message was
            // edited on one of the account's devices, so its sender is the own account; otherwise
            // it is the partner.
            const std::optional<QString> sender = old.isMine ? own : std::optional<QString>(partner);
            return editedCopy(frame, std::move(old), device, sender, encryption);
        });
    };
}

// Asks the candidates in turn and stops at the first conversation that takes the change. With
// candidates B, A, C and the message stored under A, B answers nothing, A is changed and C is
// never asked.
QCoro::Task<void> SafespaceInboxController::_applyChange(QString messageId, ChangeFor changeFor, bool archive) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    // The open chat applies its own conversation's frames.
    if (_openChatHolds(messageId)) co_return;
    const QStringList partners = _candidatePartners(messageId);
    for (const QString &partner : partners) {
        // Tested again on each round, because a chat may have been opened during the previous
        // wait.
        if (partner == _activePartnerUuid) continue;
        const std::optional<SafeSpaceMessage> stored =
            co_await _services.history->applyChange(partner, messageId, changeFor(partner), binding);
        if (!binding.current()) co_return;
        if (!stored) continue;
        _patchCachedConversation(partner, *stored);
        // Only partner texts have previews here; media, own messages and empty texts leave the map
        // alone.
        if (!stored->isMine && stored->messageType == QLatin1String("TEXT") && !stored->content.isEmpty())
            _previews.insert(messageId, stored->content);
        if (archive) _services.history->archive(partner, {*stored}, binding);
        emit changed();
        co_return;
    }
}

QCoro::Task<void> SafespaceInboxController::_applyDeletion(QString messageId) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    // The open chat applies its own conversation's frames.
    if (_openChatHolds(messageId)) co_return;
    const QStringList partners = _candidatePartners(messageId);
    for (const QString &partner : partners) {
        if (partner == _activePartnerUuid) continue;
        // The cached copy is replaced before the wait, so a chat reopened from the cache meanwhile
        // does not show the deleted text.
        const std::optional<SafeSpaceMessage> cached = _tombstoneCachedCopy(partner, messageId);
        const std::optional<SafeSpaceMessage> stored =
            co_await _services.history->applyDeletion(partner, messageId, binding);
        if (!binding.current()) co_return;
        // The stored tombstone wins, and the cached one serves when the store did not hold the
        // message. A repeated deletion finds tombstones in both places, gets neither, and so is
        // not archived or announced again.
        const std::optional<SafeSpaceMessage> &tombstone = stored ? stored : cached;
        if (!tombstone) continue;
        _previews.remove(messageId);
        _services.history->archiveDeletion(partner, *tombstone);
        emit changed();
        co_return;
    }
}

void SafespaceInboxController::_patchCachedConversation(const QString &partnerUuid, const SafeSpaceMessage &changed) {
    const auto found = _conversations.find(partnerUuid);
    if (found == _conversations.end()) return;
    // A tombstone is left alone, so an edit that finishes after a deletion cannot bring the text
    // back into the cache.
    for (SafeSpaceMessage &message : *found)
        if (message.id == changed.id && !message.deletedForAll) message = changed;
}

std::optional<SafeSpaceMessage> SafespaceInboxController::_tombstoneCachedCopy(const QString &partnerUuid,
                                                                               const QString &messageId) {
    const auto found = _conversations.find(partnerUuid);
    if (found == _conversations.end()) return std::nullopt;
    for (SafeSpaceMessage &message : *found) {
        if (message.id != messageId) continue;
        // An existing tombstone answers nothing, which lets the caller tell a new deletion from a
        // repeated one.
        if (message.deletedForAll) return std::nullopt;
        message = SafespaceHistory::tombstoneOf(message);
        return message;
    }
    return std::nullopt;
}

// Relies on the list cached for the active partner. If that is not there yet the answer is false,
// and the callers still skip the active partner in their loops.
bool SafespaceInboxController::_openChatHolds(const QString &messageId) const {
    if (!_activePartnerUuid) return false;
    const auto open = _conversations.constFind(*_activePartnerUuid);
    if (open == _conversations.constEnd()) return false;
    return std::any_of(open->cbegin(), open->cend(),
                       [&messageId](const SafeSpaceMessage &message) { return message.id == messageId; });
}

QCoro::Task<void> SafespaceInboxController::_purgeConversation(QString partnerUuid) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    // With the announced time gone, a later match with this partner is not measured against the
    // ended one. This and the cached lists go before the first wait, so nothing shows them during
    // the purge.
    _announcedMatches.remove(partnerUuid);
    evictConversationCache(partnerUuid);
    co_await _services.history->purge(partnerUuid, std::nullopt, binding);
    if (!binding.current()) co_return;
    co_await _services.history->purgeArchive(partnerUuid);
    if (!binding.current()) co_return;
    // Announced before the sessions are reset, so the screens do not wait for that step.
    emit changed();
    co_await _services.encryption->resetSessionsForPartner(partnerUuid);
}

// A time announced to this binding goes before the cached match list, which may have been loaded
// before the announcement.
std::optional<DateTime> SafespaceInboxController::_knownMatchedAt(const QString &partnerUuid) const {
    const auto announced = _announcedMatches.constFind(partnerUuid);
    if (announced != _announcedMatches.constEnd()) return *announced;
    if (!_services.safespace || !_services.safespace->cachedMatches()) return std::nullopt;
    for (const Match &match : *_services.safespace->cachedMatches())
        if (match.partnerUuid == partnerUuid) return match.matchedAt;
    return std::nullopt;
}

QCoro::Task<void> SafespaceInboxController::_purgeStaleHistory(QString partnerUuid, std::optional<DateTime> matchedAt) {
    const ui::AccountBinding::Ticket binding = _account.ticket();
    // A replayed or repeated announcement of the match we know: its history
    // is this match's, nothing is stale.
    const std::optional<DateTime> known = _knownMatchedAt(partnerUuid);
    // With a known match at 10:00, an announcement for 10:00 or without a time ends here, while
    // one for 12:00 goes on and drops what is older than 12:00.
    if (known && (!matchedAt || *matchedAt <= *known)) co_return;
    // Recorded before the wait, so a repeat that arrives during the purge already stops at the
    // check above.
    if (matchedAt) _announcedMatches.insert(partnerUuid, *matchedAt);
    // Only what predates the match can be an earlier match's; without the
    // time every stored message counts as earlier.
    const QSet<QString> dropped = co_await _services.history->purge(partnerUuid, matchedAt, binding);
    if (!binding.current()) co_return;
    if (!matchedAt) {
        evictConversationCache(partnerUuid);
        co_await _services.history->purgeArchive(partnerUuid);
        if (!binding.current()) co_return;
    } else {
        // Nothing older was stored, so the cached lists are still right and there is no change to
        // announce.
        if (dropped.isEmpty()) co_return;
        // The cached lists may still hold dropped messages and are discarded whole. The archive
        // loses only the dropped ids, so messages of the new match stay in it.
        evictConversationCache(partnerUuid);
        for (const QString &id : dropped)
            _services.history->archiveRemoval(partnerUuid, id);
    }
    emit changed();
}

} // namespace cv::chat
