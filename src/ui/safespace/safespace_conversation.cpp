/*
 * Applies one conversation's frames to its message list and sends the user's own messages, edits,
 * deletions and reactions. Frames enter through listen() and receive(); new live messages and
 * those fetched after a gap meet in _arrive(), which decrypts them and then inserts, merges or
 * drops them. The list is newest first, so prepend adds the latest message and the last index is
 * the oldest. Changes go into the list first, then to the store hook where they are saved from
 * here, and then the changed hook runs. The object can be gone after a suspension, so coroutines
 * hold a copy of the owner's token and check it before using members again.
 */
#include "ui/safespace/safespace_conversation.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/identity_service.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "ui/safespace/safespace_edit_frame.h"
#include "ui/safespace/safespace_frames.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"
#include "util/chat_markers.h"
#include "util/clock.h"

namespace cv::chat {

namespace {

const QString kText = QStringLiteral("TEXT");
const QString kVoice = QStringLiteral("VOICE");

// Keeps empty and placeholder contents from being handed to the preview hook as if they were text.
bool hasRealContent(const SafeSpaceMessage &message) {
    return !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

} // namespace

SafespaceConversation::SafespaceConversation(QString partnerUuid, SafespaceConversationServices services,
                                             std::unique_ptr<SafespaceMessageList> list,
                                             SafespaceConversationHooks hooks, LifetimeToken ownerLifetime,
                                             SafespaceConversationOptions options)
    : _partnerUuid(std::move(partnerUuid)), _services(std::move(services)), _list(std::move(list)),
      _hooks(std::move(hooks)), _owner(std::move(ownerLifetime)), _options(std::move(options)) {}

SafespaceConversation::~SafespaceConversation() = default;

// The age check is strict: a message exactly kEditWindowMs old can no longer be edited. Temporary
// ids are refused because an edit frame names its message by id, and the final one arrives only
// with the echo.
bool SafespaceConversation::canEdit(const SafeSpaceMessage &message) {
    return message.isMine && message.messageType == kText && !message.deletedForAll &&
           !ChatMessage::isTemporaryId(message.id) && !message.isRouletteHistory &&
           DateTime::now().ms() - message.timestamp.ms() < BaseChatController::kEditWindowMs;
}

// Unlike an edit, this has no age limit and applies to media as well as text.
bool SafespaceConversation::canDeleteForEveryone(const SafeSpaceMessage &message) {
    return message.isMine && !message.deletedForAll && !ChatMessage::isTemporaryId(message.id) &&
           !message.isRouletteHistory;
}

void SafespaceConversation::_store(const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds) const {
    if (_hooks.store) _hooks.store(messages, removedIds);
}

// Gives the account uuid that decryption needs as the sender. For the user's own messages it is
// empty while no identity is cached.
std::optional<QString> SafespaceConversation::_senderOf(const SafeSpaceMessage &message) const {
    if (!message.isMine) return _partnerUuid;
    const auto &identity = _services.chat.identity->cachedIdentity();
    return identity ? identity->userUuid : std::nullopt;
}

// ---- Incoming ----

WebSocketService::Unsubscribe SafespaceConversation::listen(const QString &listenerOwner,
                                                            std::function<void(const Json &)> receive,
                                                            const QString &failureLog) const {
    // The callback captures the owner's token and the receiver but not this object, so a frame
    // that comes after the owner is gone is dropped without touching freed memory.
    return _services.chat.live->subscribe(
        QString::fromLatin1(SafespaceInboxController::kDestination),
        [owner = _owner, receive = std::move(receive), failureLog](const StompFrame &frame) {
            if (!owner.alive() || frame.body.isEmpty()) return;
            try {
                const Json json = parseJson(frame.body);
                // Thrown to share the path of unparsable text and of a throwing receiver: the
                // frame is logged and dropped, and no exception reaches the live service.
                if (!json.is_object()) throw JsonTypeError("the frame is not a JSON object");
                receive(json);
            } catch (...) {
                Logger::error(failureLog, currentExceptionText());
            }
        },
        listenerOwner);
}

void SafespaceConversation::receive(const Json &frame) {
    ChatFrameHandlers handlers;
    // _onTyping calls this hook without a check, which holds only because its handler is not
    // installed when the hook is missing.
    if (_hooks.partnerTyping) handlers.onTyping = [this](const Json &f) { _onTyping(f); };
    handlers.onReaction = [this](const Json &f) { _onReaction(f); };
    handlers.onRead = [this](const Json &f) { _onRead(f); };
    // Edits and messages run as detached coroutines since they wait for decryption. A deletion
    // that arrives later can therefore be applied before an earlier edit finishes, which _onEdit
    // allows for.
    handlers.onEdit = [this](const Json &f) {
        startDetached(_onEdit(f), _options.logPrefix + QStringLiteral("Safespace edit"));
    };
    handlers.onDelete = [this](const Json &f) { _onDelete(f); };
    handlers.onUnmatch = [this](const Json &f) { _onUnmatch(f); };
    dispatchChatFrame(
        frame,
        [this](const Json &f) {
            startDetached(_onMessage(f), _options.logPrefix + QStringLiteral("Safespace message"));
        },
        handlers);
}

QCoro::Task<SafeSpaceMessage> SafespaceConversation::decrypt(SafeSpaceMessage message) {
    // Taken now: the preview hook holds no owner and runs even after it closed.
    const auto preview = _hooks.preview;
    const crypto::IncomingResult result = co_await _services.chat.encryption->envelopes().decryptIncoming(
        message.content, message.encrypted, message.isMine, message.messageType, message.ratchetHeader,
        _senderOf(message), message.senderDeviceId);
    // Reported before the changed check and only for the partner's texts.
    if (preview && result.decrypted && !message.isMine && message.messageType == kText)
        preview(message.id, result.content);
    // Without a change the message goes back as it came, including its encrypted flag.
    if (!result.changed) co_return message;
    message.content = result.content;
    message.encrypted = false;
    // A key already on the message stays when decryption brings none.
    if (result.fileKey) message.fileKey = result.fileKey;
    co_return message;
}

QCoro::Task<void> SafespaceConversation::_onMessage(Json frame) {
    // Only frames that name this conversation: a message without its partner is nobody's.
    if (json::string(frame, "partner_uuid") != _partnerUuid) co_return;
    // A live repeat is dropped or merged into its row, as the options say; receiveMissed always
    // drops repeats.
    co_await _arrive(SafeSpaceMessage::fromJson(frame, _services.chat.deviceId()),
                     _options.repeat == SafespaceConversationOptions::Repeat::Drop);
}

QCoro::Task<void> SafespaceConversation::receiveMissed(QList<SafeSpaceMessage> fetched) {
    // Oldest first, so that prepending leaves the newest on top: timestamps 30, 10, 20 are started
    // as 10, 20, 30. Equal timestamps keep the order they were fetched in.
    std::stable_sort(fetched.begin(), fetched.end(),
                     [](const SafeSpaceMessage &a, const SafeSpaceMessage &b) { return a.timestamp < b.timestamp; });
    bool changed = false;
    // The arrivals are all started in the loop and awaited after it, so a slow decryption does not
    // delay the start of the next one.
    std::vector<QCoro::Task<void>> arriving;
    for (const SafeSpaceMessage &message : std::as_const(fetched)) {
        const int index = _list->indexOf(message.id);
        if (index < 0) {
            // Started in server order: the session layer reads one device's
            // messages in call order.
            if (message.deletedForAll) {
                _list->prepend(SafespaceHistory::tombstoneOf(message));
                changed = true;
            } else {
                arriving.push_back(_arrive(message, true));
            }
            continue;
        }
        // A message already shown changes only when the server holds it as deleted and the row
        // does not say so yet.
        if (message.deletedForAll && !_list->at(index).deletedForAll) {
            _list->replaceAt(index, SafespaceHistory::tombstoneOf(_list->at(index)));
            _store({_list->at(index)});
            changed = true;
        }
    }
    // Announces the tombstones without waiting for decryption; each arrival announces itself.
    if (changed) _hooks.changed();
    // Each arrival checks the owner's lifetime itself.
    for (QCoro::Task<void> &task : arriving)
        co_await std::move(task);
}

// Repeats are looked for twice: before decryption, to avoid doing it again, and after it, because
// the same message may have entered the list during the wait.
QCoro::Task<void> SafespaceConversation::_arrive(SafeSpaceMessage message, bool dropRepeats) {
    const LifetimeToken token = _owner;
    if (dropRepeats && _list->indexOf(message.id) >= 0) co_return;
    // Decrypted once: the arrival in flight puts it in the list.
    if (_arriving.contains(message.id)) co_return;
    // Takes the id out of _arriving on every way out, including an exception from decrypt. The
    // token is checked because this destructor can run after the conversation is destroyed, when
    // self no longer points to anything.
    struct Arriving {
        SafespaceConversation *self = nullptr;
        LifetimeToken token;
        QString id;
        ~Arriving() {
            if (self && token.alive()) self->_arriving.remove(id);
        }
    } arriving{this, token, message.id};
    _arriving.insert(message.id);
    if (message.encrypted) {
        message = co_await decrypt(message);
        if (!token.alive() || _hooks.ended()) co_return;
    }
    // Only a message sent from this device can answer a pending row; the user's message from
    // another device is new here. The sender id must be present, or two missing ids would compare
    // equal.
    const bool ownEcho =
        message.isMine && message.senderDeviceId && message.senderDeviceId == _services.chat.deviceId();
    // A known id is merged with its row. An own echo replaces its pending row if there is one, and
    // everything else goes on top.
    if (const int index = _list->indexOf(message.id); index >= 0) {
        if (dropRepeats) co_return;
        _list->replaceAt(index, SafespaceHistory::reconcile(_list->at(index), message));
    } else if (!ownEcho || !_takeEcho(message)) {
        _list->prepend(message);
    }
    if (!message.isMine && _hooks.partnerMessage) _hooks.partnerMessage();
    _hooks.changed();
}

// Turns a pending row into the sent message: id and time come from the echo, while the content,
// file key and reply preview come from the row, which already has them in readable form. With
// pending texts A at index 1 and B at index 0, the first echo takes A.
bool SafespaceConversation::_takeEcho(const SafeSpaceMessage &echo) {
    // The oldest pending send of the same kind is the one this echo answers
    // (sends go out in order).
    for (int i = _list->count() - 1; i >= 0; --i) {
        const SafeSpaceMessage &pending = _list->at(i);
        // The text is not compared; type and reply target must match, so a text echo cannot use up
        // a pending voice message.
        if (!pending.isMine || !ChatMessage::isTemporaryId(pending.id) || pending.messageType != echo.messageType ||
            pending.replyToId != echo.replyToId)
            continue;
        // Copied because pending refers to the row that replaceAt overwrites below.
        const QString temporary = pending.id;
        SafeSpaceMessage merged = echo;
        merged.content = pending.content;
        merged.fileKey = pending.fileKey;
        merged.encrypted = false;
        merged.replyTo = pending.replyTo;
        _list->replaceAt(i, merged);
        // One call saves the final id and removes the temporary one, so the message is not stored
        // under both.
        _store({merged}, {temporary});
        if (_hooks.preview && merged.messageType == kText && hasRealContent(merged))
            _hooks.preview(merged.id, merged.content);
        return true;
    }
    return false;
}

QCoro::Task<void> SafespaceConversation::_onEdit(Json frame) {
    const LifetimeToken token = _owner;
    const auto id = json::idText(frame, "id");
    if (!id) co_return;
    const int before = _list->indexOf(*id);
    if (before < 0) co_return;
    // A copy, since the row can move or change while the edit is being decrypted.
    const SafeSpaceMessage old = _list->at(before);
    const std::optional<SafespaceEdit> edit = co_await readSafespaceEdit(
        std::move(frame), old, _services.chat.deviceId(), _senderOf(old), _services.chat.encryption);
    if (!token.alive() || !edit) co_return;
    // Looked up again: the list may have changed during the decryption.
    const int index = _list->indexOf(*id);
    // A deletion wins: an edit that finishes after it must not put text back into the tombstone.
    if (index < 0 || _list->at(index).deletedForAll) co_return;
    // Built from the current row instead of old, so reactions or a read mark that came during
    // decryption survive.
    _list->replaceAt(
        index, _list->at(index).copyWith({.content = edit->content, .editedAt = edit->editedAt, .encrypted = false}));
    _store({_list->at(index)});
    if (_hooks.edited) _hooks.edited(*id);
    if (_hooks.preview && !old.isMine && old.messageType == kText && hasRealContent(_list->at(index)))
        _hooks.preview(*id, edit->content);
    _hooks.changed();
}

// Gives -1 both for a frame without an id and for a message that is not in the list; callers
// ignore the two alike.
int SafespaceConversation::_indexNamedBy(const Json &frame) const {
    const auto id = json::idText(frame, "message_id");
    return id ? _list->indexOf(*id) : -1;
}

// Shared by the partner's deletion and the user's own, and records the tombstone in the list, the
// store and the archive. The index must be valid, which both callers check first.
void SafespaceConversation::_deleteForAll(int index) {
    const SafeSpaceMessage tombstone = SafespaceHistory::tombstoneOf(_list->at(index));
    _list->replaceAt(index, tombstone);
    _store({tombstone});
    _services.history->archiveDeletion(_partnerUuid, tombstone);
    _hooks.changed();
}

void SafespaceConversation::_onDelete(const Json &frame) {
    if (const int index = _indexNamedBy(frame); index >= 0) _deleteForAll(index);
}

void SafespaceConversation::_onReaction(const Json &frame) {
    const int index = _indexNamedBy(frame);
    if (index < 0) return;
    const auto list = json::array(frame, "reactions");
    SafeSpaceMessage changed = _list->at(index);
    // The frame's list replaces the old one instead of adding to it: a row with two reactions and
    // a frame with one ends with one, and a frame without the array clears them.
    changed.reactions = list ? MessageReaction::listFromJson(*list) : QList<MessageReaction>();
    _list->replaceAt(index, changed);
    _store({changed});
    _hooks.changed();
}

// Marks all of the user's unread messages in the list, since no message id is looked at. Frames
// naming another reader are ignored, and nothing is passed to the store hook here.
void SafespaceConversation::_onRead(const Json &frame) {
    if (json::string(frame, "reader_id") != _partnerUuid) return;
    bool changed = false;
    for (int i = 0; i < _list->count(); ++i) {
        const SafeSpaceMessage &message = _list->at(i);
        if (!message.isMine || message.isRead) continue;
        _list->replaceAt(i, message.copyWith({.isRead = true}));
        changed = true;
    }
    if (changed) _hooks.changed();
}

void SafespaceConversation::_onTyping(const Json &frame) {
    if (json::string(frame, "sender_uuid") != _partnerUuid) return;
    // Any content other than START counts as having stopped.
    _hooks.partnerTyping(json::string(frame, "content") == QLatin1String("START"));
}

void SafespaceConversation::_onUnmatch(const Json &frame) {
    // Read as the inbox reads it, which purges the conversation on the same frame.
    if (json::idTextOr(frame, "partner_id") != _partnerUuid) return;
    // Arrivals still decrypting find their id gone, which is harmless, and stop at their own
    // ended() check once the hook reports the end.
    _arriving.clear();
    if (_hooks.unmatched) _hooks.unmatched();
}

// ---- Outgoing ----

void SafespaceConversation::send(const Json &frame, bool queued) const {
    _services.chat.live->send(AppConfig::wsSafeSpaceChat(_partnerUuid), QString::fromUtf8(dumpJson(frame)), queued);
}

SafeSpaceMessage SafespaceConversation::optimistic(const QString &type, const QString &content, bool isOneTime,
                                                   const std::optional<QString> &fileKey,
                                                   const SafespaceReply &reply) const {
    SafeSpaceMessage message;
    // A temporary id made from the clock in milliseconds; it stands until _takeEcho swaps in the
    // one from the echo.
    message.id = QString::number(Clock::instance().nowMs());
    message.content = content;
    message.isMine = true;
    message.isRead = false;
    message.timestamp = DateTime::now();
    message.messageType = type;
    // Also needed later: _takeEcho compares this id with the echo's.
    message.replyToId = reply.id;
    message.replyTo = reply.preview;
    message.isOneTime = isOneTime;
    message.encrypted = type == kVoice;
    message.senderDeviceId = _services.chat.deviceId();
    message.partnerUuid = _partnerUuid;
    message.fileKey = fileKey;
    return message;
}

QCoro::Task<SendResult> SafespaceConversation::sendText(QString text, std::function<SafespaceReply()> takeComposer,
                                                        SafespaceTextFailure failure) {
    const LifetimeToken token = _owner;
    const std::optional<QString> device = _services.chat.deviceId();
    // The frame names the sending device, so without an id there is no point in encrypting.
    if (!device) co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This device has no id yet")};
    QList<Json> envelopes;
    try {
        envelopes = co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(text, _partnerUuid);
    } catch (...) {
        // Nothing is shown or sent: the composer keeps the typed text and shows why.
        const QString cause = currentExceptionText();
        Logger::error(failure.log, cause);
        if (token.alive() && failure.show) failure.show();
        co_return SendResult{SendOutcome::NotSent, {}, failure.error.value_or(cause)};
    }
    // The chat can close or be unmatched during encryption; then nothing is sent and a default
    // result is returned.
    if (!token.alive() || _hooks.ended()) co_return SendResult{};
    // Called only once the envelopes exist, so a failed encryption leaves the chosen reply in
    // place.
    const SafespaceReply reply = takeComposer();
    SafeSpaceMessage shown = optimistic(kText, text, false, std::nullopt, reply);
    send(safespace_frames::text(*device, envelopes, shown.replyToId));
    // Copied before shown is moved into the list.
    const QString id = shown.id;
    _list->prepend(std::move(shown));
    _hooks.changed();
    co_return SendResult{SendOutcome::Handed, id, {}};
}

// Uploads the encrypted file, then encrypts its url and key for the partner, so both travel inside
// the envelopes and not in the open part of the frame. A failure at either stage shows no row and
// returns its cause.
QCoro::Task<SendResult> SafespaceConversation::sendMedia(QString device, QByteArray bytes, QString uploadName,
                                                         bool isOneTime, QString type, std::optional<QString> replyToId,
                                                         std::function<SafeSpaceMessage(const MediaUpload &)> shown,
                                                         QString failureLog) {
    const LifetimeToken token = _owner;
    try {
        const MediaUpload upload = co_await _services.chat.encryption->encryptAndUploadFile(bytes, uploadName);
        // Checked after each wait: an unmatch during a long upload stops the send before anything
        // is encrypted or shown.
        if (!token.alive() || _hooks.ended()) co_return SendResult{};
        const QList<Json> envelopes = co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(
            frames::mediaPayload(upload.url, upload.fileKey), _partnerUuid);
        if (!token.alive() || _hooks.ended()) co_return SendResult{};
        send(safespace_frames::media(type, isOneTime, device, envelopes, replyToId));
        SafeSpaceMessage message = shown(upload);
        const QString id = message.id;
        _list->prepend(std::move(message));
        _hooks.changed();
        co_return SendResult{SendOutcome::Handed, id, {}};
    } catch (...) {
        const QString cause = currentExceptionText();
        Logger::error(failureLog, cause);
        co_return SendResult{SendOutcome::NotSent, {}, cause};
    }
}

// The row changes, is saved and is announced before encryption starts. The result says whether the
// row was edited, not whether the frame went out: a failed encryption is logged and still gives
// true.
QCoro::Task<bool> SafespaceConversation::edit(QString id, QString text, QString failureLog) {
    const LifetimeToken token = _owner;
    const int index = _list->indexOf(id);
    if (text.isEmpty() || index < 0 || _hooks.ended()) co_return false;
    const SafeSpaceMessage &current = _list->at(index);
    // An unchanged text ends here, so it sets no edit time and sends no frame.
    if (!canEdit(current) || current.content == text) co_return false;
    _list->replaceAt(index, current.copyWith({.content = text, .editedAt = DateTime::now(), .encrypted = false}));
    _store({_list->at(index)});
    if (_hooks.edited) _hooks.edited(id);
    _hooks.changed();
    try {
        const std::optional<QString> device = _services.chat.deviceId();
        // Joins the path of a failed encryption; the edit already shown stays.
        if (!device) throw std::runtime_error("this device has no id yet");
        const QList<Json> envelopes =
            co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(text, _partnerUuid);
        if (!token.alive() || _hooks.ended()) co_return true;
        send(safespace_frames::edit(id, *device, envelopes));
    } catch (...) {
        Logger::error(failureLog, currentExceptionText());
    }
    co_return true;
}

void SafespaceConversation::deleteForEveryone(const QString &id) {
    const int index = _list->indexOf(id);
    if (index < 0 || _hooks.ended() || !canDeleteForEveryone(_list->at(index))) return;
    // The tombstone is in place before the frame leaves, so a deletion frame coming back finds the
    // row already deleted.
    _deleteForAll(index);
    send(safespace_frames::deleteForAll(id));
}

// Sends nothing, so the partner keeps the message. It also works after an unmatch, as it does not
// ask ended().
bool SafespaceConversation::deleteLocally(const QString &id) {
    const int index = _list->indexOf(id);
    if (index < 0) return false;
    _list->removeAt(index);
    _store({}, {id});
    // A message with a temporary id has not been confirmed under a final one, so no removal is
    // recorded in the archive for it.
    if (!ChatMessage::isTemporaryId(id)) _services.history->archiveRemoval(_partnerUuid, id);
    _hooks.changed();
    return true;
}

// Leaves the list as it is; the row's reactions change when a reaction frame arrives and
// _onReaction applies it.
void SafespaceConversation::sendReaction(const QString &id, const QString &emoji) const {
    if (_hooks.ended()) return;
    send(safespace_frames::reaction(id, emoji));
}

} // namespace cv::chat
