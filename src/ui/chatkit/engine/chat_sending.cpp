// Sending: the optimistic message shown at once, encryption for every
// device, the hand-over to the connection and the delivery state. A message
// is sent only when the server's copy comes back (chat_incoming.cpp); until
// then it is sending, and it turns failed when encryption, upload or the
// connection gives it up. The failed state is saved, so nothing the user
// typed disappears without a trace. A send is the conversation's
// (PendingSends): once encrypted it goes out even when its chat closed.

#include <QFile>
#include <QFileInfo>

#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/engine/chat_frames.h"

namespace cv::chat {

namespace {
const QString kText = QStringLiteral("TEXT");
const QString kImage = QStringLiteral("IMAGE");
const QString kVoice = QStringLiteral("VOICE");

// NotSent comes without an id because the list was left untouched; Failed names the message that
// stays in the list.
SendResult notSent(const QString &why) { return {SendOutcome::NotSent, {}, why}; }
SendResult failed(const QString &id, const QString &why) { return {SendOutcome::Failed, id, why}; }
} // namespace

// The id is the clock's time or one more than the last id, whichever is larger. With the last id
// at 1000, a clock at 1000 gives 1001, and a clock set back to 990 then gives 1002, so ids keep
// rising within this controller.
QString BaseChatController::_newTemporaryId() const {
    // Two sends within one millisecond must not share an id.
    const qint64 id = std::max(Clock::instance().nowMs(), _lastTemporaryId + 1);
    _lastTemporaryId = id;
    return QString::number(id);
}

// Copies the reply out of _replyingTo, so callers must clear that only afterwards. The device id
// may still be unknown here; _encryptAndHandOver then fails the send.
ChatMessage BaseChatController::_optimisticMessage(const QString &content, const QString &messageType, bool encrypted,
                                                   bool isOneTime) const {
    ChatMessage message;
    message.id = _newTemporaryId();
    message.senderId = myId();
    message.recipientId = partnerIdentityId().value_or(QString());
    message.content = content;
    message.timestamp = DateTime::now();
    message.isRead = false;
    message.messageType = messageType;
    if (_replyingTo) {
        message.replyToId = _replyingTo->id;
        message.replyTo = _replyingTo;
    }
    message.isOneTime = isOneTime;
    message.encrypted = encrypted;
    message.senderDeviceId = deviceId();
    message.sendStatus = SendStatus::sending;
    return message;
}

// A message no longer in the list, or already in this state, causes no save and no redraw.
void BaseChatController::_markStatus(const QString &messageId, SendStatus status) {
    const int index = messageIndexById(messageId);
    if (index < 0 || messages()[index].sendStatus == status) return;
    replaceMessage(index, messages()[index].copyWith({.sendStatus = status}));
    persistConversation();
    notifyListeners();
}

void BaseChatController::_handOver(const QString &temporaryId, const Json &frame) {
    // The conversation the frame was written for: the partner may have changed meanwhile.
    const QString recipient = json::optionalString(frame, "recipient_id").value_or(QString());
    const QString key = PendingSends::keyOf(myId(), recipient);
    PendingSends::Conversation &sends = _services.pendingSends->of(key);
    // A retried send keeps its id, so whether it counts as removed is decided afresh at each
    // hand-over.
    sends.removed.remove(temporaryId);
    // Removed from this device while it was encrypted: it goes out all the
    // same, and its echo must not take another send's place.
    if (partnerIdentityId() == recipient && messageIndexById(temporaryId) < 0)
        sends.removed.insert(temporaryId, recipient);
    // Comes after the note about the removal, so that the note is in place when the echo looks for
    // it.
    _services.pendingSends->handOver(key, temporaryId, frame);
}

// Only a message still in the sending state turns failed; a drop reported late leaves any other
// state as it is.
void BaseChatController::_onSendDropped(const QString &temporaryId) {
    const int index = messageIndexById(temporaryId);
    if (index >= 0 && messages()[index].sendStatus == SendStatus::sending) _markStatus(temporaryId, SendStatus::failed);
}

// The message is listed and saved before the encryption starts, so it is visible however the send
// ends. The result Handed means given to the queue of pending sends, while the message itself
// stays sending until its echo comes.
QCoro::Task<SendResult> BaseChatController::sendMessage(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return notSent(QStringLiteral("empty text"));
    const auto partnerId = partnerIdentityId();
    if (!partnerId || isDisposed()) co_return notSent(QStringLiteral("no partner"));
    const auto partnerUuid = partnerUserUuid();
    if (!partnerUuid) {
        Logger::error(QStringLiteral("Cannot send message: no partner account UUID for E2E"));
        co_return notSent(QStringLiteral("no partner account"));
    }
    const ChatMessage message = _optimisticMessage(trimmed, kText, false, false);
    // From here the id has to end in a hand-over or in giveUp; _encryptAndHandOver takes care of
    // both.
    _sends().preparing.insert(message.id);
    prependMessage(message);
    keepOldestShown();
    onMessageAdded(message);
    // Cleared only now that the message holds its own copy of the reply; the dispatch below reads
    // the reply id from the message.
    _replyingTo.reset();
    _isTyping = false;
    _sendTyping(false);
    persistConversation();
    notifyListeners();
    co_return co_await _dispatchText(*partnerUuid, *partnerId, message.replyToId, message.id, trimmed);
}

// Shared by a first send and a retry. It is no coroutine itself: the strings are moved into the
// by-value parameters of the one it starts, which keeps them across its suspensions.
QCoro::Task<SendResult> BaseChatController::_dispatchText(QString partnerUuid, QString partnerId,
                                                          std::optional<QString> replyId, QString temporaryId,
                                                          QString text) {
    return _encryptAndHandOver(std::move(text), false, std::move(partnerUuid), std::move(partnerId), std::move(replyId),
                               std::move(temporaryId), kText);
}

QCoro::Task<SendResult> BaseChatController::sendImage(PickedFile file, bool isOneTime) {
    return _sendMedia(std::move(file.bytes), std::move(file.name), isOneTime, kImage);
}

QCoro::Task<SendResult> BaseChatController::sendVoice(QString filePath) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::error(QStringLiteral("sendVoice error"), QStringLiteral("cannot read the recording"));
        // This method is not a coroutine but must return a task, so a small one delivers the
        // result. The lambda captures nothing, because it is destroyed before the caller awaits
        // the task.
        return []() -> QCoro::Task<SendResult> { co_return notSent(QStringLiteral("recording unreadable")); }();
    }
    return _sendMedia(file.readAll(), QFileInfo(filePath).fileName(), false, kVoice);
}

// Shows the message first, uploads the encrypted file, then sends its url and key as the encrypted
// payload. The controller may vanish during the upload, so what giving up needs is held in locals.
QCoro::Task<SendResult> BaseChatController::_sendMedia(QByteArray bytes, QString uploadName, bool isOneTime,
                                                       QString type) {
    const LifetimeToken token = lifetimeToken();
    const bool voice = type == kVoice;
    const auto partnerId = partnerIdentityId();
    const auto partnerUuid = partnerUserUuid();
    if (!partnerId || !partnerUuid || isDisposed()) {
        Logger::error(voice ? QStringLiteral("Cannot send voice: no partner account UUID for E2E")
                            : QStringLiteral("Cannot send image: no partner account UUID for E2E"));
        co_return notSent(QStringLiteral("no partner account"));
    }
    // The content stays empty until the upload gives the url. A voice message is not one-time,
    // whatever the caller passed.
    const ChatMessage message = _optimisticMessage(QString(), type, voice, voice ? false : isOneTime);
    // Shared ownership and a key worked out now let giveUp run even after the controller is gone.
    std::shared_ptr<PendingSends> sends = _services.pendingSends;
    const QString key = _sendKey();
    sends->of(key).preparing.insert(message.id);
    prependMessage(message);
    keepOldestShown();
    onMessageAdded(message);
    _replyingTo.reset();
    persistConversation();
    notifyListeners();

    QString error;
    std::optional<MediaUpload> upload;
    try {
        upload = co_await _services.encryption->encryptAndUploadFile(std::move(bytes), uploadName);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // Uses locals only, so it may run before the check that the controller still exists;
    // _markStatus below may not.
    if (!token.alive() || !upload) sends->giveUp(key, message.id);
    // The picked file is not kept: a chat closed during the upload leaves the message failed.
    if (!token.alive()) co_return failed(message.id, QStringLiteral("chat closed"));
    if (!upload) {
        Logger::error(voice ? QStringLiteral("sendVoice error") : QStringLiteral("sendImage error"), error);
        _markStatus(message.id, SendStatus::failed);
        co_return failed(message.id, error);
    }
    // A message removed during the upload is not an error: the send goes on, and _handOver notes
    // the removal for the echo.
    if (const int index = messageIndexById(message.id); index >= 0) {
        replaceMessage(index, messages()[index].copyWith({.content = upload->url, .fileKey = upload->fileKey}));
        persistConversation();
        notifyListeners();
    }
    // The controller still exists here but its chat was closed during the upload, so the send is
    // given up as in the case above.
    if (isDisposed()) {
        sends->giveUp(key, message.id);
        co_return failed(message.id, QStringLiteral("chat closed"));
    }
    co_return co_await _encryptAndHandOver(frames::mediaPayload(upload->url, upload->fileKey),
                                           voice ? false : isOneTime, *partnerUuid, *partnerId, message.replyToId,
                                           message.id, type);
}

// The last step of text and media sends alike. Parameters are taken by value because the caller's
// variables may be gone when the encryption resumes.
QCoro::Task<SendResult> BaseChatController::_encryptAndHandOver(QString payload, bool isOneTime, QString partnerUuid,
                                                                QString partnerId, std::optional<QString> replyId,
                                                                QString temporaryId, QString type) {
    const LifetimeToken token = lifetimeToken();
    const auto device = deviceId();
    // Read before the encryption suspends: the send outlives a chat closed meanwhile.
    std::shared_ptr<PendingSends> sends = _services.pendingSends;
    std::shared_ptr<EncryptionService> encryption = _services.encryption;
    const QString key = PendingSends::keyOf(myId(), partnerId);
    QString error;
    try {
        // Thrown inside the try so that a missing device id takes the same way out as a failed
        // encryption: given up, marked failed and logged.
        if (!device) throw std::runtime_error("this device's id is not known yet");
        const QList<Json> envelopes = co_await encryption->envelopes().encryptEnvelopesJson(payload, partnerUuid);
        const Json frame = frames::content(type, partnerId, isOneTime, *device, envelopes, replyId);
        // A live chat goes through _handOver, which can see whether the message was removed
        // meanwhile. For a closed one the frame goes straight to the shared queue under the key
        // read earlier.
        if (stillLive(token))
            _handOver(temporaryId, frame);
        else
            sends->handOver(key, temporaryId, frame);
        co_return SendResult{SendOutcome::Handed, temporaryId, {}};
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    Logger::error(QStringLiteral("Encryption/send failed for %1 %2").arg(type, temporaryId), error);
    // Giving up needs only the shared queue and is done in any case; the failed mark needs the
    // controller.
    sends->giveUp(key, temporaryId);
    if (token.alive()) _markStatus(temporaryId, SendStatus::failed);
    co_return failed(temporaryId, error);
}

// Text alone qualifies, because its content is in the message itself, while the bytes of a picked
// file are not kept.
bool BaseChatController::canRetry(const ChatMessage &message) const {
    return message.sendStatus == SendStatus::failed && message.messageType == kText && message.senderId == myId() &&
           messageIndexById(message.id) >= 0;
}

// The message keeps its id and its place in the list, and its stored text and reply id are sent
// again. The partner's ids are read anew.
QCoro::Task<SendResult> BaseChatController::retrySend(QString messageId) {
    const int index = messageIndexById(messageId);
    const auto partnerId = partnerIdentityId();
    const auto partnerUuid = partnerUserUuid();
    if (index < 0 || messages()[index].sendStatus != SendStatus::failed || !partnerId || !partnerUuid || isDisposed())
        co_return notSent(QStringLiteral("nothing to retry"));
    // Copied because the entry is replaced on the next line and the text is still needed for the
    // dispatch.
    const ChatMessage message = messages()[index];
    // Media is set to sending as well, so that _markStatus below finds a changed state and saves
    // and redraws.
    replaceMessage(index, message.copyWith({.sendStatus = SendStatus::sending}));
    notifyListeners();
    if (message.messageType != kText) {
        // The picked file is gone; only the text can be sent again.
        _markStatus(messageId, SendStatus::failed);
        co_return failed(messageId, QStringLiteral("only text messages can be retried"));
    }
    _sends().preparing.insert(messageId);
    persistConversation();
    co_return co_await _dispatchText(*partnerUuid, *partnerId, message.replyToId, messageId, message.content);
}

} // namespace cv::chat
