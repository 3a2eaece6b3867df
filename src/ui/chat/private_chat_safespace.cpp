// The private chat's Safespace side: the pair's match, its conversation on
// "/user/queue/safespace" and the sends to "/app/safespace/<partner uuid>".
// Every store write goes through the inbox's history writer, which runs the
// writes of one conversation one after another and keeps tombstones.

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/chat/private_chat_controller.h"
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

const QString kPrefix = QStringLiteral("safespace_");
const QString kText = QStringLiteral("TEXT");

QString rawId(const QString &id) { return id.startsWith(kPrefix) ? id.mid(kPrefix.size()) : id; }

bool hasRealContent(const SafeSpaceMessage &message) {
    return !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

// Nothing is shown or sent once the pair has unmatched.
SendResult endedMatch() { return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This match has ended")}; }

} // namespace

QString PrivateChatController::safespaceListenerOwner(const QString &partnerUuid) {
    return QStringLiteral("private-chat:") + partnerUuid;
}

bool PrivateChatController::isSafespaceId(const QString &id) { return id.startsWith(kPrefix); }

bool PrivateChatController::_safespaceReady() const {
    return _match.has_value() && !_unmatched && services().safespaceInbox != nullptr;
}

std::optional<QString> PrivateChatController::_ownUserUuid() const {
    const auto &identity = services().identity->cachedIdentity();
    return identity ? identity->userUuid : std::nullopt;
}

int PrivateChatController::_safespaceIndex(const QString &raw) const {
    for (int i = 0; i < _safespace.size(); ++i)
        if (_safespace[i].id == raw) return i;
    return -1;
}

QList<ChatMessage> PrivateChatController::safespaceMessages() const {
    QList<ChatMessage> out;
    out.reserve(_safespace.size());
    const QString partnerId = _partner.id.value_or(QString());
    for (const SafeSpaceMessage &message : _safespace)
        if (message.deletedForAll || hasRealContent(message)) out.append(message.toChatMessage(myId(), partnerId));
    return out;
}

void PrivateChatController::_safespaceChanged() {
    _combinedCache.reset();
    notifyListeners();
}

void PrivateChatController::_storeSafespace(const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds) {
    // After an unmatch the inbox purged the conversation: never written again.
    if (!_safespaceReady()) return;
    startDetached(services().safespaceInbox->history().merge(_match->partnerUuid, messages, removedIds),
                  _logPrefix() + QStringLiteral("Safespace store"));
}

// ---- Match and history ----

QCoro::Task<void> PrivateChatController::_activateSafespace() {
    const LifetimeToken token = lifetimeToken();
    const auto uuid = partnerUserUuid();
    if (_match || _activatingSafespace || !uuid || !services().safespace || !services().safespaceInbox) co_return;
    _activatingSafespace = true;
    struct Reset {
        PrivateChatController *self;
        LifetimeToken token;
        ~Reset() {
            if (token.alive()) self->_activatingSafespace = false;
        }
    } reset{this, token};
    for (const qint64 wait : {0, 500, 1200, 2000}) {
        if (wait > 0) co_await delay(wait);
        if (!stillLive(token) || _match || _unmatched) co_return;
        const QList<Match> matches = co_await services().safespace->getMatches();
        if (!stillLive(token) || _unmatched) co_return;
        for (const Match &match : matches) {
            if (match.partnerUuid != *uuid) continue;
            _match = match;
            _listenSafespace();
            co_await _loadSafespaceHistory();
            if (!stillLive(token) || _unmatched) co_return;
            sendReadReceipt();
            notifyListeners();
            co_return;
        }
    }
}

QCoro::Task<void> PrivateChatController::_loadSafespaceHistory() {
    const LifetimeToken token = lifetimeToken();
    const auto uuid = partnerUserUuid();
    if (!uuid || !services().safespace || !services().safespaceInbox || _unmatched) co_return;
    QList<Match> matches;
    if (const auto &cached = services().safespace->cachedMatches(); cached)
        matches = *cached;
    else
        matches = co_await services().safespace->getMatches();
    // An unmatch while a load waits ends the load: nothing is shown or stored again.
    if (!stillLive(token) || _unmatched) co_return;
    const auto found = std::find_if(matches.begin(), matches.end(),
                                    [&uuid](const Match &match) { return match.partnerUuid == *uuid; });
    if (found == matches.end()) co_return;
    if (!_match) _match = *found;
    std::shared_ptr<SafespaceHistory> history = services().safespaceInbox->sharedHistory();

    QList<SafeSpaceMessage> stored = co_await history->load(*uuid);
    if (!stillLive(token) || _unmatched) co_return;
    QHash<QString, SafeSpaceMessage> byId;
    std::optional<DateTime> since;
    for (const SafeSpaceMessage &message : stored) {
        byId.insert(message.id, message);
        if (!since || message.timestamp > *since) since = message.timestamp;
    }
    if (!stored.isEmpty()) {
        _safespace = stored;
        _safespaceChanged();
    }

    const QList<SafeSpaceMessage> fetched = co_await services().safespace->getMessages(*uuid, since);
    if (!stillLive(token) || _unmatched) co_return;
    QList<SafeSpaceMessage> fresh;
    for (const SafeSpaceMessage &message : fetched) {
        SafeSpaceMessage decrypted = co_await _decryptSafespaceMessage(message);
        if (!stillLive(token) || _unmatched) co_return;
        if (!hasRealContent(decrypted) && !decrypted.deletedForAll) continue;
        const auto known = byId.constFind(decrypted.id);
        byId.insert(decrypted.id,
                    known == byId.constEnd() ? decrypted : SafespaceHistory::reconcile(*known, decrypted));
        fresh.append(byId.value(decrypted.id));
    }
    // Frames that arrived during the load stay.
    for (const SafeSpaceMessage &message : std::as_const(_safespace))
        if (!byId.contains(message.id)) byId.insert(message.id, message);
    QList<SafeSpaceMessage> merged = byId.values();
    SafespaceHistory::sortNewestFirst(merged);
    _safespace = merged;
    _safespaceChanged();
    // Tombstones stay in the store (the writer's one rule).
    if (!fresh.isEmpty()) _storeSafespace(fresh);
}

void PrivateChatController::_listenSafespace() {
    if (!_match || _safespaceUnsubscribe) return;
    _safespaceUnsubscribe = services().live->subscribe(
        QString::fromLatin1(SafespaceInboxController::kDestination), guarded([this](const StompFrame &frame) {
            if (frame.body.isEmpty()) return;
            try {
                const Json json = parseJson(frame.body);
                if (!json.is_object()) throw JsonTypeError("the frame is not a JSON object");
                receiveSafespaceFrame(json);
            } catch (...) {
                Logger::error(_logPrefix() + QStringLiteral("Safespace frame decode failed"), currentExceptionText());
            }
        }),
        safespaceListenerOwner(_match->partnerUuid));
}

// ---- Frames ----

void PrivateChatController::receiveSafespaceFrame(const Json &frame) {
    if (isDisposed() || !_match || _unmatched) return;
    ChatFrameHandlers handlers;
    handlers.onReaction = [this](const Json &f) { _handleSafespaceReaction(f); };
    handlers.onRead = [this](const Json &f) { _handleSafespaceRead(f); };
    handlers.onEdit = [this](const Json &f) {
        startDetached(_handleSafespaceEditFrame(f), _logPrefix() + QStringLiteral("Safespace edit"));
    };
    handlers.onDelete = [this](const Json &f) { _handleSafespaceDeleteFrame(f); };
    handlers.onUnmatch = [this](const Json &f) { _handleUnmatch(f); };
    dispatchChatFrame(
        frame,
        [this](const Json &f) {
            startDetached(_handleSafespaceMessageFrame(f), _logPrefix() + QStringLiteral("Safespace message"));
        },
        handlers);
}

QCoro::Task<SafeSpaceMessage> PrivateChatController::_decryptSafespaceMessage(SafeSpaceMessage message) {
    const std::optional<QString> sender = message.isMine ? _ownUserUuid() : partnerUserUuid();
    const crypto::IncomingResult result = co_await services().encryption->envelopes().decryptIncoming(
        message.content, message.encrypted, message.isMine, message.messageType, message.ratchetHeader, sender,
        message.senderDeviceId);
    if (!result.changed) co_return message;
    message.content = result.content;
    message.encrypted = false;
    if (result.fileKey) message.fileKey = result.fileKey;
    co_return message;
}

QCoro::Task<void> PrivateChatController::_handleSafespaceMessageFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    // Only frames that name this conversation: a message without its partner is nobody's.
    if (!_match || json::string(frame, "partner_uuid") != _match->partnerUuid) co_return;
    SafeSpaceMessage message = SafeSpaceMessage::fromJson(frame, deviceId());
    if (_safespaceIndex(message.id) >= 0 || _pendingSafespaceIds.contains(message.id)) co_return;
    _pendingSafespaceIds.insert(message.id);
    struct Pending {
        PrivateChatController *self;
        LifetimeToken token;
        QString id;
        ~Pending() {
            if (token.alive()) self->_pendingSafespaceIds.remove(id);
        }
    } pending{this, token, message.id};
    if (message.encrypted) {
        message = co_await _decryptSafespaceMessage(message);
        if (!stillLive(token) || _unmatched) co_return;
    }
    if (_safespaceIndex(message.id) >= 0) co_return;
    const bool ownEcho = message.isMine && message.senderDeviceId && message.senderDeviceId == deviceId();
    if (ownEcho) {
        // The oldest pending send of the same kind is the one this echo answers
        // (sends go out in order).
        for (int i = int(_safespace.size()) - 1; i >= 0; --i) {
            const SafeSpaceMessage &candidate = _safespace[i];
            if (!candidate.isMine || !ChatMessage::isTemporaryId(candidate.id) ||
                candidate.messageType != message.messageType || candidate.replyToId != message.replyToId)
                continue;
            const QString temporary = candidate.id;
            SafeSpaceMessage merged = message;
            merged.content = candidate.content;
            merged.fileKey = candidate.fileKey;
            merged.encrypted = false;
            merged.replyTo = candidate.replyTo;
            _safespace[i] = merged;
            _storeSafespace({merged}, {temporary});
            _safespaceChanged();
            co_return;
        }
    }
    _safespace.prepend(message);
    ++_visibleCount;
    if (!message.isMine) sendReadReceipt();
    _safespaceChanged();
}

void PrivateChatController::_handleSafespaceReaction(const Json &frame) {
    const auto id = json::idText(frame, "message_id");
    if (!id) return;
    const int index = _safespaceIndex(*id);
    if (index < 0) return;
    const auto list = json::array(frame, "reactions");
    _safespace[index].reactions = list ? MessageReaction::listFromJson(*list) : QList<MessageReaction>();
    _storeSafespace({_safespace[index]});
    _safespaceChanged();
}

void PrivateChatController::_handleSafespaceRead(const Json &frame) {
    if (json::string(frame, "reader_id") != _match->partnerUuid) return;
    bool changed = false;
    for (SafeSpaceMessage &message : _safespace)
        if (message.isMine && !message.isRead) {
            message.isRead = true;
            changed = true;
        }
    if (changed) _safespaceChanged();
}

QCoro::Task<void> PrivateChatController::_handleSafespaceEditFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    const auto id = json::idText(frame, "id");
    if (!id) co_return;
    const int before = _safespaceIndex(*id);
    if (before < 0) co_return;
    const SafeSpaceMessage old = _safespace[before];
    const std::optional<QString> sender = old.isMine ? _ownUserUuid() : partnerUserUuid();
    const std::optional<SafespaceEdit> edit =
        co_await readSafespaceEdit(std::move(frame), old, deviceId(), sender, services().encryption);
    if (!stillLive(token) || !edit) co_return;
    // Looked up again: the list may have changed during the decryption.
    const int index = _safespaceIndex(*id);
    if (index < 0 || _safespace[index].deletedForAll) co_return;
    _safespace[index] =
        _safespace[index].copyWith({.content = edit->content, .editedAt = edit->editedAt, .encrypted = false});
    _storeSafespace({_safespace[index]});
    _safespaceChanged();
}

void PrivateChatController::_handleSafespaceDeleteFrame(const Json &frame) {
    const auto id = json::idText(frame, "message_id");
    if (!id) return;
    const int index = _safespaceIndex(*id);
    if (index < 0) return;
    _safespace[index] = SafespaceHistory::tombstoneOf(_safespace[index]);
    _storeSafespace({_safespace[index]});
    if (_safespaceReady()) services().safespaceInbox->history().archiveDeletion(_match->partnerUuid, _safespace[index]);
    _safespaceChanged();
}

void PrivateChatController::_handleUnmatch(const Json &frame) {
    if (json::idTextOr(frame, "partner_id") != _match->partnerUuid) return;
    // The inbox purges the conversation; this side stops sending and writing.
    _unmatched = true;
    _match.reset();
    _safespace.clear();
    _pendingSafespaceIds.clear();
    if (_safespaceUnsubscribe) std::exchange(_safespaceUnsubscribe, nullptr)();
    _safespaceChanged();
}

// ---- Sending ----

void PrivateChatController::_sendSafespaceFrame(const Json &frame) {
    services().live->send(AppConfig::wsSafeSpaceChat(_match->partnerUuid), QString::fromUtf8(dumpJson(frame)), true);
}

SafeSpaceMessage PrivateChatController::_optimisticSafespace(const QString &type, const QString &content,
                                                             bool isOneTime,
                                                             const std::optional<QString> &fileKey) const {
    SafeSpaceMessage message;
    message.id = QString::number(Clock::instance().nowMs());
    message.content = content;
    message.isMine = true;
    message.timestamp = DateTime::now();
    message.messageType = type;
    if (replyingTo()) {
        message.replyToId = rawId(replyingTo()->id);
        if (type != QLatin1String("VOICE")) message.replyTo = replyingTo();
    }
    message.isOneTime = isOneTime;
    message.encrypted = type == QLatin1String("VOICE");
    message.senderDeviceId = deviceId();
    message.partnerUuid = _match->partnerUuid;
    message.fileKey = fileKey;
    return message;
}

QCoro::Task<SendResult> PrivateChatController::_sendSafespaceText(QString text) {
    const LifetimeToken token = lifetimeToken();
    const std::optional<QString> device = deviceId();
    if (!device) co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This device has no id yet")};
    const QString partnerUuid = _match->partnerUuid;
    QList<Json> envelopes;
    try {
        envelopes = co_await services().encryption->envelopes().encryptEnvelopesJson(text, partnerUuid);
    } catch (...) {
        // Nothing is shown or sent: the composer keeps the typed text and shows why.
        const QString cause = currentExceptionText();
        Logger::error(QStringLiteral("SafeSpace text send failed"), cause);
        co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("Encryption failed, message not sent")};
    }
    if (!stillLive(token) || !_safespaceReady()) co_return SendResult{};
    SafeSpaceMessage optimistic = _optimisticSafespace(kText, text, false, std::nullopt);
    clearReply();
    _sendSafespaceFrame(safespace_frames::text(*device, envelopes, optimistic.replyToId));
    const QString id = optimistic.id;
    _safespace.prepend(std::move(optimistic));
    ++_visibleCount;
    _safespaceChanged();
    co_return SendResult{SendOutcome::Handed, kPrefix + id, {}};
}

QCoro::Task<SendResult> PrivateChatController::_sendSafespaceMedia(QByteArray bytes, QString uploadName, bool isOneTime,
                                                                   QString type) {
    const LifetimeToken token = lifetimeToken();
    const std::optional<QString> device = deviceId();
    if (!device) co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This device has no id yet")};
    const SafeSpaceMessage first = _optimisticSafespace(type, QString(), isOneTime, std::nullopt);
    clearReply();
    try {
        const MediaUpload upload = co_await services().encryption->encryptAndUploadFile(bytes, uploadName);
        if (!stillLive(token) || !_safespaceReady()) co_return SendResult{};
        const QList<Json> envelopes = co_await services().encryption->envelopes().encryptEnvelopesJson(
            frames::mediaPayload(upload.url, upload.fileKey), _match->partnerUuid);
        if (!stillLive(token) || !_safespaceReady()) co_return SendResult{};
        _sendSafespaceFrame(safespace_frames::media(type, isOneTime, *device, envelopes, first.replyToId));
        SafeSpaceMessage shown = first;
        shown.content = upload.url;
        shown.fileKey = upload.fileKey;
        _safespace.prepend(shown);
        ++_visibleCount;
        _safespaceChanged();
        co_return SendResult{SendOutcome::Handed, kPrefix + shown.id, {}};
    } catch (...) {
        const QString cause = currentExceptionText();
        Logger::error(type == QLatin1String("VOICE") ? QStringLiteral("SafeSpace voice send failed")
                                                     : QStringLiteral("SafeSpace image send failed"),
                      cause);
        co_return SendResult{SendOutcome::NotSent, {}, cause};
    }
}

QCoro::Task<bool> PrivateChatController::_editSafespace(QString raw, QString text) {
    const LifetimeToken token = lifetimeToken();
    const int index = _safespaceIndex(raw);
    if (text.isEmpty() || index < 0 || !_safespaceReady()) co_return false;
    const SafeSpaceMessage &current = _safespace[index];
    const bool editable = current.isMine && current.messageType == kText && !current.deletedForAll &&
                          !ChatMessage::isTemporaryId(current.id) &&
                          DateTime::now().ms() - current.timestamp.ms() < kEditWindowMs;
    if (!editable || current.content == text) co_return false;
    _safespace[index] = current.copyWith({.content = text, .editedAt = DateTime::now(), .encrypted = false});
    _storeSafespace({_safespace[index]});
    _safespaceChanged();
    try {
        const std::optional<QString> device = deviceId();
        if (!device) throw std::runtime_error("this device has no id yet");
        const QList<Json> envelopes =
            co_await services().encryption->envelopes().encryptEnvelopesJson(text, _match->partnerUuid);
        if (!stillLive(token) || !_safespaceReady()) co_return true;
        _sendSafespaceFrame(safespace_frames::edit(raw, *device, envelopes));
    } catch (...) {
        Logger::error(QStringLiteral("SafeSpace edit (private view) failed for ") + kPrefix + raw,
                      currentExceptionText());
    }
    co_return true;
}

// ---- Routed overrides ----

QCoro::Task<SendResult> PrivateChatController::sendMessage(QString text) {
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendMessage(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return SendResult{};
    co_return co_await _sendSafespaceText(trimmed);
}

QCoro::Task<SendResult> PrivateChatController::sendImage(PickedFile file, bool isOneTime) {
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendImage(std::move(file), isOneTime);
    co_return co_await _sendSafespaceMedia(file.bytes, file.name, isOneTime, QStringLiteral("IMAGE"));
}

QCoro::Task<SendResult> PrivateChatController::sendVoice(QString filePath) {
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendVoice(filePath);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) co_return SendResult{SendOutcome::NotSent, {}, file.errorString()};
    const QByteArray bytes = file.readAll();
    co_return co_await _sendSafespaceMedia(bytes, QFileInfo(filePath).fileName(), false, QStringLiteral("VOICE"));
}

QCoro::Task<bool> PrivateChatController::editMessage(QString messageId, QString newText) {
    if (!isSafespaceId(messageId)) co_return co_await BaseChatController::editMessage(messageId, newText);
    co_return co_await _editSafespace(rawId(messageId), newText.trimmed());
}

void PrivateChatController::deleteForEveryone(const QString &messageId) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::deleteForEveryone(messageId);
        return;
    }
    const QString raw = rawId(messageId);
    const int index = _safespaceIndex(raw);
    if (index < 0 || !_safespaceReady()) return;
    const SafeSpaceMessage &current = _safespace[index];
    if (!current.isMine || current.deletedForAll || ChatMessage::isTemporaryId(current.id)) return;
    _safespace[index] = SafespaceHistory::tombstoneOf(current);
    _storeSafespace({_safespace[index]});
    services().safespaceInbox->history().archiveDeletion(_match->partnerUuid, _safespace[index]);
    _safespaceChanged();
    _sendSafespaceFrame(safespace_frames::deleteForAll(raw));
}

void PrivateChatController::deleteMessageLocally(const QString &messageId) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::deleteMessageLocally(messageId);
        return;
    }
    const QString raw = rawId(messageId);
    const int index = _safespaceIndex(raw);
    if (index < 0) return;
    _safespace.removeAt(index);
    _storeSafespace({}, {raw});
    if (_safespaceReady() && !ChatMessage::isTemporaryId(raw))
        services().safespaceInbox->history().archiveRemoval(_match->partnerUuid, raw);
    _safespaceChanged();
}

void PrivateChatController::sendReaction(const QString &messageId, const QString &emoji) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::sendReaction(messageId, emoji);
        return;
    }
    if (!_safespaceReady()) return;
    _sendSafespaceFrame(safespace_frames::reaction(rawId(messageId), emoji));
}

std::optional<ReplyPreview> PrivateChatController::resolveReplyPreview(const QString &messageId) const {
    if (auto found = BaseChatController::resolveReplyPreview(messageId)) return found;
    const QString partnerId = _partner.id.value_or(QString());
    for (const SafeSpaceMessage &message : _safespace)
        if (kPrefix + message.id == messageId || message.id == messageId)
            return previewFor(message.toChatMessage(myId(), partnerId));
    return std::nullopt;
}

void PrivateChatController::sendReadReceipt() {
    if (!_safespaceReady()) {
        BaseChatController::sendReadReceipt();
        return;
    }
    if (services().safespace)
        startDetached(services().safespace->markRead(_match->partnerUuid), _logPrefix() + QStringLiteral("read mark"));
}

void PrivateChatController::signalIfNewMatch(bool wasMutualBefore) {
    BaseChatController::signalIfNewMatch(wasMutualBefore);
    if (!wasMutualBefore && likedByMe() && likedByPartner() && !_match)
        startDetached(_activateSafespace(), _logPrefix() + QStringLiteral("match lookup"));
}

} // namespace cv::chat
