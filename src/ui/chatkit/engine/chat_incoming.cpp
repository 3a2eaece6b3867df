// What changes a message after it was first shown: new messages and the
// echoes of own sends, edits, deletions, reactions and read notices from
// "/user/queue/messages"; decryption; the user's own edits, deletions and
// reactions with the rules that allow them; replies; one-time media.
//
// Only the author of a message may change it: an EDIT or DELETE whose
// "sender_id" is not the message's sender is ignored, and an EDIT applies to
// text messages only. A message is one's own echo only when both its sender
// and its sender device are this account's identity and this device.

#include <QRegularExpression>
#include <algorithm>

#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/media/chat_media_service.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "util/chat_markers.h"
#include "util/pending_saves.h"

namespace cv::chat {

namespace {
const QString kText = QStringLiteral("TEXT");

// The emptied message is marked as not encrypted, since there is nothing left to decrypt. It is
// put back at the same index, so the deleted message keeps its place in the list.
ChatMessage tombstoneOf(const ChatMessage &message) {
    return message.copyWith(
        {.content = QString(), .deletedForAll = true, .encrypted = false, .reactions = QList<MessageReaction>()});
}

} // namespace

// While the own identity or the device id is unknown, nothing counts as an echo. A message from
// this account's other device fails the device comparison and is added like any new message.
bool BaseChatController::_isOwnEcho(const ChatMessage &message) const {
    const auto device = deviceId();
    return !myId().isEmpty() && message.senderId == myId() && device && message.senderDeviceId == device;
}

// A frame with a missing or empty sender proves no authorship, even if the message's own sender is
// empty too.
bool BaseChatController::_authoredBy(const Json &frame, const ChatMessage &message) const {
    const auto sender = json::idText(frame, "sender_id");
    return sender && !sender->isEmpty() && *sender == message.senderId;
}

QCoro::Task<void> BaseChatController::handleMessageFrame(Json frame) {
    if (isDisposed()) co_return;
    co_await receiveMessage(ChatMessage::fromJson(frame, deviceId()));
}

// A known id can only gain the read mark, an own echo takes the place of its pending send, and the
// rest is decrypted and inserted by time. Nothing suspends before the id is put in
// _framesInProgress, so two calls for one id cannot both start decrypting.
QCoro::Task<void> BaseChatController::receiveMessage(ChatMessage incoming) {
    const LifetimeToken token = lifetimeToken();
    if (isDisposed()) co_return;
    if (incoming.id.isEmpty() || !acceptsMessage(incoming)) co_return;
    // Removed on this device: a later delivery (a catch-up) never brings it back.
    if (_removedHere.contains(incoming.id)) co_return;

    if (const int index = messageIndexById(incoming.id); index >= 0) {
        // The read mark only goes from false to true here; a later copy that says unread does not
        // clear it.
        if (incoming.isRead && !messages()[index].isRead) {
            replaceMessage(index, messages()[index].copyWith({.isRead = true}));
            persistConversation();
            notifyListeners();
        }
        co_return;
    }
    // A message being decrypted is not in the list yet, so the lookup by id above misses it; this
    // check drops the second copy.
    if (_framesInProgress.contains(incoming.id)) co_return;

    // The echo of a pending send replaces it: the oldest one handed over.
    if (_isOwnEcho(incoming)) {
        PendingSends::Conversation &sends = _sends();
        // Echoes are matched by order, since they carry the server's id and not the temporary one.
        // With handed = [A, B] and A removed on this device, A's echo takes A off the queue and
        // stops there, and the next echo finds B. If the queue runs out without a match, the
        // message goes on below like any other.
        while (!sends.handed.empty()) {
            const QString pendingId = sends.handed.front();
            sends.handed.pop_front();
            if (const auto removed = sends.removed.constFind(pendingId); removed != sends.removed.constEnd()) {
                // Copied before the erase, which invalidates the iterator.
                const QString recipient = *removed;
                sends.removed.erase(removed);
                if (recipient != incoming.recipientId) continue; // an earlier partner's
                // The user removed this send from the device: its server copy stays away too.
                _removedHere.insert(incoming.id);
                if (const auto partnerId = partnerIdentityId())
                    runLogged(_services.chats->tombstoneMessage(*partnerId, incoming.id),
                              QStringLiteral("Archive tombstone of a removed send"));
                co_return;
            }
            const auto merged = replaceTemporaryEcho(incoming, PendingSends::mergeEcho,
                                                     [&pendingId](const ChatMessage &m) { return m.id == pendingId; });
            if (!merged) continue; // the list was cleared for another partner
            persistConversation();
            notifyListeners();
            co_return;
        }
    }

    ChatMessage ready = incoming;
    // Until it is put in the conversation (and its save asked for), quitting waits for it.
    std::optional<PendingSaves::Hold> arriving;
    if (incoming.encrypted) {
        arriving.emplace(PendingSaves::instance().hold());
        _framesInProgress.insert(incoming.id);
        // The exception is kept until the id has left _framesInProgress. Thrown on at once, it
        // would leave the id there, and each later copy of the message would be dropped as still
        // in progress.
        std::exception_ptr failure;
        try {
            ready = co_await decryptMessageIfNeeded(incoming);
        } catch (...) {
            failure = std::current_exception();
        }
        // Only the local token may be asked first: the controller can be gone after the
        // suspension, and then no member may be touched.
        if (!token.alive()) co_return;
        _framesInProgress.remove(incoming.id);
        if (failure) std::rethrow_exception(failure);
        // The list is looked at again because the message may have got into it some other way
        // during the decryption.
        if (isDisposed() || messageIndexById(incoming.id) >= 0) co_return;
    }
    // The insert position decides whether the shown part grows: with 30 messages visible, position
    // 29 calls keepOldestShown and position 30 does not.
    if (insertByTime(ready) < visibleCount()) keepOldestShown();
    onMessageAdded(ready);
    persistConversation();
    // Messages this account wrote on another device also come through here and must not ask for a
    // read receipt.
    if (const auto partnerId = partnerIdentityId(); partnerId && ready.senderId == *partnerId) _requestReadReceipt();
    notifyListeners();
}

// The rules are checked before the decryption, then the message is looked up again, because its
// index and state may have changed in between. An edit of a message that is not in the list is
// dropped.
QCoro::Task<void> BaseChatController::handleEditFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    const auto id = json::idText(frame, "id");
    if (!id || isDisposed()) co_return;
    const ChatMessage *found = messageById(*id);
    if (!found) co_return;
    // A copy, because the pointer leads into the message list, which can change while this
    // coroutine is suspended.
    const ChatMessage message = *found;
    if (!_authoredBy(frame, message) || message.messageType != kText || message.deletedForAll) {
        Logger::debug(QStringLiteral("EDIT of %1 ignored: not its author's, or not a text").arg(*id));
        co_return;
    }
    const auto editedAtText = json::optionalString(frame, "edited_at");
    // A missing or unreadable time falls back to the present, so an applied edit has an edit time
    // in any case.
    const DateTime editedAt = (editedAtText ? DateTime::parse(*editedAtText) : std::nullopt).value_or(DateTime::now());
    const bool own = message.senderId == myId();

    std::optional<Json> envelope;
    // The device id must be known before comparing: an envelope without "device_id" would
    // otherwise equal an unknown device, both being empty optionals.
    if (const auto envelopes = json::array(frame, "envelopes"); envelopes && deviceId()) {
        for (const Json &candidate : *envelopes)
            if (candidate.is_object() && json::idText(candidate, "device_id") == deviceId()) {
                envelope = candidate;
                break;
            }
    }
    QString content = message.content;
    if (envelope) {
        // The encrypted flag is a fixed true, since an envelope holds ciphertext even when the
        // stored message is already readable. For an edit made on the user's other device, the
        // sending account is the user's own.
        const crypto::IncomingResult result = co_await _services.encryption->envelopes().decryptIncoming(
            json::string(*envelope, "ciphertext"), true, own, message.messageType,
            json::optionalString(*envelope, "ratchet_header"), own ? myUserUuid() : partnerUserUuid(),
            json::idText(frame, "sender_device_id"));
        if (!stillLive(token)) co_return;
        // When the new text cannot be decrypted, the message keeps its old text and shows no edit.
        if (!result.decrypted) co_return;
        content = result.content;
    }
    const int index = messageIndexById(*id);
    // A deletion for everyone that came in during the decryption stays.
    if (index < 0 || messages()[index].deletedForAll) co_return;
    const ChatMessage edited =
        messages()[index].copyWith({.content = content, .editedAt = editedAt, .encrypted = false});
    replaceMessage(index, edited);
    persistChanged(edited);
    notifyListeners();
}

// Scope "ALL" leaves a tombstone in the list and needs the message's author; any other scope takes
// the message off this device and needs the user's own account.
QCoro::Task<void> BaseChatController::handleDeleteFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    const auto id = json::idText(frame, "message_id");
    if (!id || isDisposed()) co_return;
    if (json::string(frame, "scope") == QLatin1String("ALL")) {
        const int index = messageIndexById(*id);
        if (index < 0) co_return;
        if (!_authoredBy(frame, messages()[index])) {
            Logger::debug(QStringLiteral("DELETE of %1 ignored: not its author's").arg(*id));
            co_return;
        }
        const ChatMessage tombstone = tombstoneOf(messages()[index]);
        replaceMessage(index, tombstone);
        persistChanged(tombstone);
        notifyListeners();
        co_return;
    }
    // Removal from this device only: the user's own account alone asks for it.
    if (myId().isEmpty() || json::idText(frame, "sender_id") != myId()) {
        Logger::debug(QStringLiteral("Local DELETE of %1 ignored: not from this account").arg(*id));
        co_return;
    }
    if (removeMessageById(*id)) notifyListeners();
    // Remembered even when the message was not in the list, so that receiveMessage turns away a
    // copy that arrives later.
    _removedHere.insert(*id);
    const auto partnerId = partnerIdentityId();
    if (!partnerId) co_return;
    co_await _services.chats->removeMessageLocally(*partnerId, *id);
    (void)stillLive(token);
}

// The frame brings the full set of reactions, which replaces the held one. A frame without a
// "reactions" array therefore clears them.
void BaseChatController::handleReactionUpdate(const Json &frame) {
    const auto id = json::idText(frame, "message_id");
    if (!id || isDisposed()) return;
    const int index = messageIndexById(*id);
    if (index < 0) return;
    QList<MessageReaction> reactions;
    if (const auto list = json::array(frame, "reactions")) reactions = MessageReaction::listFromJson(*list);
    replaceMessage(index, messages()[index].copyWith({.reactions = reactions}));
    persistConversation();
    notifyListeners();
}

// Handles the news that this account has read the conversation, so it marks the messages of others
// and leaves the user's own alone. A frame about another conversation than the open one is
// ignored.
void BaseChatController::handleReadSelf(const Json &frame) {
    const auto partnerId = partnerIdentityId();
    if (!partnerId || isDisposed() || json::idText(frame, "conversation_id") != partnerId) return;
    const QString me = myId();
    const bool changed =
        markReadWhere([](const ChatMessage &m) { return m.copyWith({.isRead = true}); },
                      [&me](const ChatMessage &m) { return m.senderId != me && !m.isRead && !m.isSafespace; });
    if (!changed) return;
    persistConversation();
    notifyListeners();
}

// ---- Decryption ----

QCoro::Task<ChatMessage> BaseChatController::decryptMessageIfNeeded(ChatMessage message) {
    if (message.deletedForAll) co_return message;
    const bool own = !myId().isEmpty() && message.senderId == myId();
    // Everything the decryption needs is read before it suspends.
    std::shared_ptr<EncryptionService> encryption = _services.encryption;
    // The user's own messages are decrypted against the user's own account, all others against the
    // partner's.
    const std::optional<QString> senderUuid = own ? myUserUuid() : partnerUserUuid();
    const crypto::IncomingResult result =
        co_await encryption->envelopes().decryptIncoming(message.content, message.encrypted, own, message.messageType,
                                                         message.ratchetHeader, senderUuid, message.senderDeviceId);
    // An unchanged result hands the message back as it came, with its encrypted flag untouched.
    if (!result.changed) co_return message;
    ChatMessage::Changes changes{.content = result.content, .encrypted = false};
    // Set only when the decryption brought a key, so one the message already holds is not wiped.
    if (result.fileKey) changes.fileKey = result.fileKey;
    co_return message.copyWith(changes);
}

// All decryptions are started in list order before the first is awaited, and the results keep that
// order whichever finishes first. An exception from one of them ends the whole call.
QCoro::Task<QList<ChatMessage>> BaseChatController::decryptMessages(QList<ChatMessage> messages) {
    std::vector<QCoro::Task<ChatMessage>> running;
    running.reserve(messages.size());
    for (const ChatMessage &message : messages)
        running.push_back(decryptMessageIfNeeded(message));
    QList<ChatMessage> results;
    results.reserve(messages.size());
    for (auto &task : running)
        results.append(co_await std::move(task));
    co_return results;
}

// ---- The user's own changes ----

bool BaseChatController::canEdit(const ChatMessage &message) const {
    // A temporary id is not known to the server, so such a message cannot be edited yet. The
    // window is exclusive: a message exactly kEditWindowMs old is refused.
    return !myId().isEmpty() && message.senderId == myId() && message.messageType == kText && !message.deletedForAll &&
           !message.isTemporary() && message.sendStatus == SendStatus::sent &&
           DateTime::now().ms() - message.timestamp.ms() < kEditWindowMs;
}

bool BaseChatController::canDeleteForEveryone(const ChatMessage &message) const {
    // Unlike canEdit, this sets no time limit and takes every message type.
    return !myId().isEmpty() && message.senderId == myId() && !message.deletedForAll && !message.isTemporary();
}

// The new text is shown and saved before the encryption suspends. True means that the frame was
// passed to _sendFrame, not that the partner has received it.
QCoro::Task<bool> BaseChatController::editMessage(QString messageId, QString newText) {
    const LifetimeToken token = lifetimeToken();
    const QString trimmed = newText.trimmed();
    if (trimmed.isEmpty() || isDisposed()) co_return false;
    const int index = messageIndexById(messageId);
    const auto partnerId = partnerIdentityId();
    const auto partnerUuid = partnerUserUuid();
    const auto device = deviceId();
    if (index < 0 || !partnerId || !partnerUuid || !device) co_return false;
    const ChatMessage &message = messages()[index];
    if (!canEdit(message) || message.content == trimmed) co_return false;
    // Built before replaceMessage runs, because message is a reference into the list being
    // changed.
    const ChatMessage edited = message.copyWith({.content = trimmed, .editedAt = DateTime::now(), .encrypted = false});
    replaceMessage(index, edited);
    notifyListeners();
    persistChanged(edited);
    QString error;
    try {
        const QList<Json> envelopes =
            co_await _services.encryption->envelopes().encryptEnvelopesJson(trimmed, *partnerUuid);
        // The ids were copied before the suspension, but _sendFrame is a member and needs the
        // controller to exist still.
        if (!token.alive()) co_return false;
        _sendFrame(frames::edit(*partnerId, messageId, *device, envelopes), true);
        co_return true;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    Logger::error(QStringLiteral("Edit send failed for ") + messageId, error);
    co_return false;
}

void BaseChatController::deleteForEveryone(const QString &messageId) {
    const int index = messageIndexById(messageId);
    const auto partnerId = partnerIdentityId();
    if (index < 0 || !partnerId || isDisposed() || !canDeleteForEveryone(messages()[index])) return;
    const ChatMessage tombstone = tombstoneOf(messages()[index]);
    replaceMessage(index, tombstone);
    notifyListeners();
    persistChanged(tombstone);
    _sendFrame(frames::deleteForAll(*partnerId, messageId), true);
}

void BaseChatController::deleteMessageLocally(const QString &messageId) {
    const ChatMessage *message = messageById(messageId);
    if (isDisposed() || !message) return;
    // A send still waiting for its echo keeps its place in the queue of
    // pending sends, or its echo would be taken for the next one's.
    PendingSends::Conversation &sends = _sends();
    // Covers sends already handed over; one still being encrypted is noted by _handOver, which
    // finds it gone from the list. This has to come before the removal, since message points into
    // the list. receiveMessage later compares the recipient stored here with the echo's.
    if (std::find(sends.handed.begin(), sends.handed.end(), messageId) != sends.handed.end())
        sends.removed.insert(messageId, message->recipientId);
    removeMessageById(messageId);
    // For a pending send this is only the temporary id; receiveMessage adds the server's id when
    // the echo comes.
    _removedHere.insert(messageId);
    if (const auto partnerId = partnerIdentityId()) {
        persistConversation();
        PendingSaves::instance().track(_services.chats->tombstoneMessage(*partnerId, messageId),
                                       QStringLiteral("Archive tombstone"));
    }
    notifyListeners();
}

// Temporary ids are plain digits such as 1700000000000 and fail the pattern, so a message can be
// reacted to only under a server id. Nothing changes in the list here; handleReactionUpdate shows
// the reaction when its frame arrives.
void BaseChatController::sendReaction(const QString &messageId, const QString &emoji) {
    static const QRegularExpression uuidPattern(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    const auto partnerId = partnerIdentityId();
    if (!partnerId || isDisposed() || !uuidPattern.match(messageId).hasMatch()) return;
    _sendFrame(frames::reaction(*partnerId, messageId, emoji), true);
}

// ---- Replies and one-time media ----

ReplyPreview BaseChatController::previewFor(const ChatMessage &message) const {
    ReplyPreview preview;
    preview.id = message.id;
    // Only readable text is quoted. For media, deleted messages and placeholders the content stays
    // empty, and the view has the type and the deleted flag to go by.
    const bool quotable =
        !message.deletedForAll && message.messageType == kText && !ChatMarkers::isPlaceholder(message.content);
    preview.content = quotable ? message.content : QString();
    preview.messageType = message.messageType;
    preview.senderId = message.senderId;
    preview.encrypted = false;
    preview.deleted = message.deletedForAll;
    return preview;
}

// Stores a snapshot: a later edit of the quoted message does not change the reply being written.
void BaseChatController::setReply(const ChatMessage &message) {
    _replyingTo = previewFor(message);
    notifyListeners();
}

void BaseChatController::clearReply() {
    _replyingTo.reset();
    notifyListeners();
}

// Built from the message as it is now, so edits and deletions show. Without the message in the
// list there is no preview.
std::optional<ReplyPreview> BaseChatController::resolveReplyPreview(const QString &messageId) const {
    const ChatMessage *message = messageById(messageId);
    if (!message) return std::nullopt;
    return previewFor(*message);
}

// The server is told first and the message is marked only after that succeeded; on failure it
// stays unviewed and the error is logged.
QCoro::Task<void> BaseChatController::markOneTimeViewed(QString messageId) {
    const LifetimeToken token = lifetimeToken();
    if (!_services.media) co_return;
    QString error;
    try {
        co_await _services.media->markChatMessageViewed(messageId);
        if (!stillLive(token)) co_return;
        // Looked up only after the wait, as an index taken earlier could point at another message
        // by now.
        if (const int index = messageIndexById(messageId); index >= 0) {
            replaceMessage(index, messages()[index].copyWith({.isOneTimeViewed = true}));
            persistConversation();
            notifyListeners();
        }
        co_return;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    Logger::error(QStringLiteral("markOneTimeViewed error"), error);
}

} // namespace cv::chat
