#include "ui/safespace/safe_space_chat_controller.h"

#include <QFile>
#include <QFileInfo>

#include "config/app_config.h"
#include "data/services/account/report_context.h"
#include "data/services/core/logger.h"
#include "data/services/crypto/encryption_service.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/media/chat_media_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "ui/safespace/safespace_edit_frame.h"
#include "ui/safespace/safespace_frames.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "ui/safespace/safespace_list_merge.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {

const QString kText = QStringLiteral("TEXT");
const QString kRoulettePrefix = QStringLiteral("roulette_");

bool isTemporary(const QString &id) { return ChatMessage::isTemporaryId(id); }

bool hasRealContent(const SafeSpaceMessage &message) {
    return !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

QString temporaryId() { return QString::number(Clock::instance().nowMs()); }

} // namespace

SafeSpaceChatController::SafeSpaceChatController(SafespaceChatServices services, Match match)
    : _services(std::move(services)), _match(std::move(match)) {}

SafeSpaceChatController::~SafeSpaceChatController() {
    if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    _cancelTimer(_typingTimer);
    _cancelTimer(_persistTimer);
}

std::shared_ptr<SafeSpaceChatController> SafeSpaceChatController::create(SafespaceChatServices services, Match match) {
    return makeController<SafeSpaceChatController>(std::move(services), std::move(match));
}

QString SafeSpaceChatController::listenerOwner(const QString &partnerUuid) {
    return QStringLiteral("safespace-chat:") + partnerUuid;
}

void SafeSpaceChatController::start() { startDetached(_init(), QStringLiteral("Safespace chat start")); }

QCoro::Task<void> SafeSpaceChatController::_init() {
    const LifetimeToken token = lifetimeToken();
    _services.inbox->setActivePartnerUuid(_match.partnerUuid);
    co_await _loadMessages();
    if (!token.alive() || isDisposed()) co_return;
    co_await _loadRouletteHistory();
    if (!token.alive() || isDisposed()) co_return;
    _subscribeChannel();
    _markRead();
}

// ---- Paging ----

const QList<SafeSpaceMessage> &SafeSpaceChatController::_combined() const {
    if (_rouletteHistory.isEmpty()) return messages();
    if (!_combinedCache) {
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

void SafeSpaceChatController::loadMore() {
    if (!canLoadMore()) return;
    _visibleCount = int(std::min<qsizetype>(_visibleCount + kPageSize, _combined().size()));
    notifyListeners();
}

void SafeSpaceChatController::notifyListeners() {
    _combinedCache.reset();
    SafeController::notifyListeners();
}

void SafeSpaceChatController::onMessagesChanged() {
    _combinedCache.reset();
    if (!_isUnmatched) _services.inbox->cacheConversation(_match.partnerUuid, messages());
    _schedulePersist();
}

// ---- History ----

QCoro::Task<void> SafeSpaceChatController::_loadMessages() {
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

    std::optional<DateTime> since;
    for (const SafeSpaceMessage &message : messages())
        if (!since || message.timestamp > *since) since = message.timestamp;
    const bool knowsNothing = messages().isEmpty();
    // Both requests run at once; the archive only for a conversation this
    // device knows nothing of (a new device restoring it).
    QCoro::Task<QList<SafeSpaceMessage>> serverTask = _services.chat.safespace->getMessages(partner, since);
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
    for (const SafeSpaceMessage &message : fromServer) {
        decrypted.append(co_await _decryptMessageIfNeeded(message));
        if (!token.alive() || isDisposed()) co_return;
    }
    QList<SafeSpaceMessage> archived;
    QSet<QString> removed;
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
        for (const SafeSpaceMessage &message : std::as_const(decrypted)) {
            const SafeSpaceMessage *known = merge.find(message.id);
            merge.put(known ? SafespaceHistory::reconcile(*known, message) : message);
        }
        mergeArchivePage(merge, archived);
        // Deleted on another of the user's devices: not brought back.
        for (const QString &id : std::as_const(removed))
            merge.remove(id);
        _removedIds.unite(removed);
        setMessages(merge.take());
    }
    _visibleCount = kPageSize;
    _isLoaded = true;
    notifyListeners();
    _cancelTimer(_persistTimer);
    _flush();
}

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
        if (message.messageType != kText || !ChatMarkers::isUsablePreview(message.content)) continue;
        kept.append(SafeSpaceMessage::fromRouletteChat(message, message.senderId != partnerIdentity));
    }
    if (kept.isEmpty()) co_return;
    SafespaceHistory::sortNewestFirst(kept);
    _rouletteHistory = kept;
    _services.inbox->cacheRouletteHistory(_match.partnerUuid, kept);
    notifyListeners();
}

void SafeSpaceChatController::_schedulePersist() {
    if (_isUnmatched || isDisposed()) return;
    _cancelTimer(_persistTimer);
    _persistTimer = Clock::instance().schedule(kPersistDebounceMs, guarded([this] {
                                                   _persistTimer = 0;
                                                   _flush();
                                               }));
}

void SafeSpaceChatController::_flush() {
    if (_isUnmatched) return;
    startDetached(_services.inbox->history().merge(_match.partnerUuid, messages(), _removedIds),
                  QStringLiteral("Safespace chat save"));
    _archiveNew();
}

void SafeSpaceChatController::_archiveNew() {
    QList<SafeSpaceMessage> entries;
    for (const SafeSpaceMessage &message : messages()) {
        if (isTemporary(message.id) || ChatMarkers::isPlaceholder(message.content) || _archivedIds.contains(message.id))
            continue;
        _archivedIds.insert(message.id);
        entries.append(message);
    }
    _services.inbox->history().archive(_match.partnerUuid, entries);
}

void SafeSpaceChatController::_cancelTimer(TimerId &timer) {
    if (timer) Clock::instance().cancel(std::exchange(timer, 0));
}

// ---- Frames ----

void SafeSpaceChatController::_subscribeChannel() {
    _unsubscribe = _services.chat.live->subscribe(
        QString::fromLatin1(SafespaceInboxController::kDestination), guarded([this](const StompFrame &frame) {
            if (frame.body.isEmpty()) return;
            try {
                const Json json = parseJson(frame.body);
                if (!json.is_object()) throw JsonTypeError("the frame is not a JSON object");
                receiveFrame(json);
            } catch (...) {
                Logger::error(QStringLiteral("SafeSpace chat: frame decode failed"), currentExceptionText());
            }
        }),
        listenerOwner(_match.partnerUuid));
}

void SafeSpaceChatController::_markRead() {
    if (_services.chat.safespace)
        startDetached(_services.chat.safespace->markRead(_match.partnerUuid), QStringLiteral("Safespace read mark"));
}

void SafeSpaceChatController::receiveFrame(const Json &frame) {
    if (isDisposed()) return;
    ChatFrameHandlers handlers;
    handlers.onTyping = [this](const Json &f) { _handleTypingFrame(f); };
    handlers.onReaction = [this](const Json &f) { _handleReactionUpdate(f); };
    handlers.onRead = [this](const Json &f) { _markMyMessagesRead(f); };
    handlers.onEdit = [this](const Json &f) { startDetached(_handleEditFrame(f), QStringLiteral("Safespace edit")); };
    handlers.onDelete = [this](const Json &f) { _handleDeleteFrame(f); };
    handlers.onUnmatch = [this](const Json &f) { _handleUnmatchFrame(f); };
    dispatchChatFrame(
        frame,
        [this](const Json &f) { startDetached(_handleIncomingMessageFrame(f), QStringLiteral("Safespace message")); },
        handlers);
}

std::optional<QString> SafeSpaceChatController::_ownUserUuid() const {
    const auto &identity = _services.chat.identity->cachedIdentity();
    return identity ? identity->userUuid : std::nullopt;
}

std::optional<QString> SafeSpaceChatController::_deviceId() const { return _services.chat.deviceId(); }

QString SafeSpaceChatController::_destination() const { return AppConfig::wsSafeSpaceChat(_match.partnerUuid); }

QCoro::Task<SafeSpaceMessage> SafeSpaceChatController::_decryptMessageIfNeeded(SafeSpaceMessage message) {
    const std::optional<QString> sender = message.isMine ? _ownUserUuid() : std::optional<QString>(_match.partnerUuid);
    const crypto::IncomingResult result = co_await _services.chat.encryption->envelopes().decryptIncoming(
        message.content, message.encrypted, message.isMine, message.messageType, message.ratchetHeader, sender,
        message.senderDeviceId);
    if (result.decrypted && !message.isMine && message.messageType == kText)
        _services.inbox->cachePreview(message.id, result.content);
    if (!result.changed) co_return message;
    message.content = result.content;
    message.encrypted = false;
    if (result.fileKey) message.fileKey = result.fileKey;
    co_return message;
}

QCoro::Task<void> SafeSpaceChatController::_handleIncomingMessageFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    // Only frames that name this conversation: a message without its
    // partner is nobody's.
    if (json::string(frame, "partner_uuid") != _match.partnerUuid) co_return;
    SafeSpaceMessage message = SafeSpaceMessage::fromJson(frame, _deviceId());
    if (message.encrypted) {
        message = co_await _decryptMessageIfNeeded(message);
        if (!token.alive() || isDisposed()) co_return;
    }
    const bool ownEcho = message.isMine && message.senderDeviceId && *message.senderDeviceId == _deviceId();
    if (const int index = messageIndexById(message.id); index >= 0) {
        replaceMessage(index, SafespaceHistory::reconcile(messages()[index], message));
    } else {
        std::optional<SafeSpaceMessage> answered;
        if (ownEcho) {
            QString replaced;
            answered = replaceTemporaryEcho(
                message,
                [&replaced](const SafeSpaceMessage &pending, const SafeSpaceMessage &incoming) {
                    replaced = pending.id;
                    SafeSpaceMessage merged = incoming;
                    merged.content = pending.content;
                    merged.fileKey = pending.fileKey;
                    merged.encrypted = false;
                    merged.replyTo = pending.replyTo;
                    return merged;
                },
                [&message](const SafeSpaceMessage &pending) {
                    return pending.isMine && isTemporary(pending.id) && pending.messageType == message.messageType &&
                           pending.replyToId == message.replyToId;
                });
            if (answered) {
                _removedIds.insert(replaced);
                if (answered->messageType == kText && hasRealContent(*answered))
                    _services.inbox->cachePreview(answered->id, answered->content);
            }
        }
        if (!answered) {
            _insertAtTop(message);
        }
    }
    if (!message.isMine) {
        _isPartnerTyping = false;
        _markRead();
    }
    notifyListeners();
}

void SafeSpaceChatController::_handleTypingFrame(const Json &frame) {
    if (json::string(frame, "sender_uuid") != _match.partnerUuid) return;
    const bool typing = json::string(frame, "content") == QLatin1String("START");
    if (typing == _isPartnerTyping) return;
    _isPartnerTyping = typing;
    notifyListeners();
}

void SafeSpaceChatController::_handleReactionUpdate(const Json &frame) {
    const auto id = json::idText(frame, "message_id");
    if (!id) return;
    const int index = messageIndexById(*id);
    if (index < 0) return;
    const auto list = json::array(frame, "reactions");
    SafeSpaceMessage changed = messages()[index];
    changed.reactions = list ? MessageReaction::listFromJson(*list) : QList<MessageReaction>();
    replaceMessage(index, changed);
    notifyListeners();
}

void SafeSpaceChatController::_markMyMessagesRead(const Json &frame) {
    if (json::string(frame, "reader_id") != _match.partnerUuid) return;
    const bool changed = markReadWhere([](const SafeSpaceMessage &m) { return m.copyWith({.isRead = true}); },
                                       [](const SafeSpaceMessage &m) { return m.isMine && !m.isRead; });
    if (changed) notifyListeners();
}

QCoro::Task<void> SafeSpaceChatController::_handleEditFrame(Json frame) {
    const LifetimeToken token = lifetimeToken();
    const auto id = json::idText(frame, "id");
    if (!id) co_return;
    const SafeSpaceMessage *found = messageById(*id);
    if (!found) co_return;
    const SafeSpaceMessage old = *found;
    const std::optional<QString> sender = old.isMine ? _ownUserUuid() : std::optional<QString>(_match.partnerUuid);
    const std::optional<SafespaceEdit> edit =
        co_await readSafespaceEdit(std::move(frame), old, _deviceId(), sender, _services.chat.encryption);
    if (!token.alive() || isDisposed() || !edit) co_return;
    const int index = messageIndexById(*id);
    if (index < 0 || messages()[index].deletedForAll) co_return;
    replaceMessage(
        index, messages()[index].copyWith({.content = edit->content, .editedAt = edit->editedAt, .encrypted = false}));
    _archivedIds.remove(*id);
    if (!old.isMine && old.messageType == kText && hasRealContent(messages()[index]))
        _services.inbox->cachePreview(*id, edit->content);
    notifyListeners();
}

void SafeSpaceChatController::_handleDeleteFrame(const Json &frame) {
    const auto id = json::idText(frame, "message_id");
    if (!id) return;
    const int index = messageIndexById(*id);
    if (index < 0) return;
    const SafeSpaceMessage tombstone = SafespaceHistory::tombstoneOf(messages()[index]);
    replaceMessage(index, tombstone);
    _services.inbox->history().archiveDeletion(_match.partnerUuid, tombstone);
    notifyListeners();
}

void SafeSpaceChatController::_handleUnmatchFrame(const Json &frame) {
    if (json::string(frame, "partner_id") != _match.partnerUuid) return;
    _isUnmatched = true;
    _cancelTimer(_persistTimer);
    _services.inbox->evictConversationCache(_match.partnerUuid);
    notifyListeners();
    if (_close) _close();
}

// ---- Sending ----

void SafeSpaceChatController::_send(const Json &frame, bool queued) {
    _services.chat.live->send(_destination(), QString::fromUtf8(dumpJson(frame)), queued);
}

SafeSpaceMessage SafeSpaceChatController::_optimistic(const QString &type, const QString &content, bool isOneTime,
                                                      const std::optional<QString> &fileKey) const {
    SafeSpaceMessage message;
    message.id = temporaryId();
    message.content = content;
    message.isMine = true;
    message.isRead = false;
    message.timestamp = DateTime::now();
    message.messageType = type;
    if (_replyingTo) {
        message.replyToId = _replyingTo->id;
        message.replyTo = _replyingTo;
    }
    message.isOneTime = isOneTime;
    message.encrypted = type == QLatin1String("VOICE");
    message.senderDeviceId = _deviceId();
    message.partnerUuid = _match.partnerUuid;
    message.fileKey = fileKey;
    return message;
}

void SafeSpaceChatController::_insertAtTop(SafeSpaceMessage message) {
    prependMessage(std::move(message));
    ++_visibleCount;
}

QCoro::Task<SendResult> SafeSpaceChatController::sendMessage(QString text) {
    const LifetimeToken token = lifetimeToken();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || _isUnmatched) co_return SendResult{};
    const std::optional<QString> device = _deviceId();
    if (!device) co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This device has no id yet")};
    QList<Json> envelopes;
    try {
        envelopes = co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(trimmed, _match.partnerUuid);
    } catch (...) {
        const QString cause = currentExceptionText();
        Logger::error(QStringLiteral("Encryption failed, message not sent"), cause);
        if (!token.alive() || isDisposed()) co_return SendResult{SendOutcome::NotSent, {}, cause};
        _lastError = QStringLiteral("Encryption failed, message not sent");
        notifyListeners();
        co_return SendResult{SendOutcome::NotSent, {}, cause};
    }
    if (!token.alive() || isDisposed() || _isUnmatched) co_return SendResult{};
    const std::optional<QString> replyId = _replyingTo ? std::optional<QString>(_replyingTo->id) : std::nullopt;
    SafeSpaceMessage optimistic = _optimistic(kText, trimmed, false, std::nullopt);
    _replyingTo.reset();
    _cancelTimer(_typingTimer);
    if (_typingSent) {
        _typingSent = false;
        _send(safespace_frames::typing(false), false);
    }
    _send(safespace_frames::text(*device, envelopes, replyId), true);
    const QString id = optimistic.id;
    _insertAtTop(std::move(optimistic));
    _lastError.clear();
    notifyListeners();
    co_return SendResult{SendOutcome::Handed, id, {}};
}

QCoro::Task<SendResult> SafeSpaceChatController::sendImage(PickedFile file, bool isOneTime) {
    co_return co_await _sendMedia(file.bytes, file.name, isOneTime, QStringLiteral("IMAGE"),
                                  QStringLiteral("sendImage error"));
}

QCoro::Task<SendResult> SafeSpaceChatController::sendVoice(QString filePath) {
    QFile file(filePath);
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
    const LifetimeToken token = lifetimeToken();
    const std::optional<ReplyPreview> reply = std::exchange(_replyingTo, std::nullopt);
    const std::optional<QString> device = _deviceId();
    if (_isUnmatched || !device) co_return SendResult{};
    try {
        const MediaUpload upload = co_await _services.chat.encryption->encryptAndUploadFile(bytes, uploadName);
        if (!token.alive() || isDisposed()) co_return SendResult{};
        const QList<Json> envelopes = co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(
            frames::mediaPayload(upload.url, upload.fileKey), _match.partnerUuid);
        if (!token.alive() || isDisposed() || _isUnmatched) co_return SendResult{};
        const std::optional<QString> replyId = reply ? std::optional<QString>(reply->id) : std::nullopt;
        _send(safespace_frames::media(type, isOneTime, *device, envelopes, replyId), true);
        _replyingTo = reply;
        SafeSpaceMessage optimistic = _optimistic(type, upload.url, isOneTime, upload.fileKey);
        _replyingTo.reset();
        const QString id = optimistic.id;
        _insertAtTop(std::move(optimistic));
        notifyListeners();
        co_return SendResult{SendOutcome::Handed, id, {}};
    } catch (...) {
        const QString cause = currentExceptionText();
        Logger::error(logText, cause);
        co_return SendResult{SendOutcome::NotSent, {}, cause};
    }
}

bool SafeSpaceChatController::canEdit(const SafeSpaceMessage &message) const {
    return message.isMine && message.messageType == kText && !message.deletedForAll && !isTemporary(message.id) &&
           !message.isRouletteHistory && DateTime::now().ms() - message.timestamp.ms() < kEditWindowMs;
}

QCoro::Task<void> SafeSpaceChatController::editMessage(QString messageId, QString text) {
    const QString trimmed = text.trimmed();
    const int index = messageIndexById(messageId);
    if (trimmed.isEmpty() || index < 0 || _isUnmatched) co_return;
    const SafeSpaceMessage &current = messages()[index];
    if (!canEdit(current) || current.content == trimmed) co_return;
    replaceMessage(index, current.copyWith({.content = trimmed, .editedAt = DateTime::now(), .encrypted = false}));
    _archivedIds.remove(messageId);
    notifyListeners();
    co_await _sendEdit(messageId, trimmed);
}

QCoro::Task<void> SafeSpaceChatController::_sendEdit(QString messageId, QString text) {
    const LifetimeToken token = lifetimeToken();
    try {
        const std::optional<QString> device = _deviceId();
        if (!device) throw std::runtime_error("this device has no id yet");
        const QList<Json> envelopes =
            co_await _services.chat.encryption->envelopes().encryptEnvelopesJson(text, _match.partnerUuid);
        if (!token.alive() || isDisposed()) co_return;
        _send(safespace_frames::edit(messageId, *device, envelopes), true);
    } catch (...) {
        Logger::error(QStringLiteral("SafeSpace edit send failed for ") + messageId, currentExceptionText());
    }
}

bool SafeSpaceChatController::canDeleteForEveryone(const SafeSpaceMessage &message) const {
    return message.isMine && !message.deletedForAll && !isTemporary(message.id) && !message.isRouletteHistory;
}

void SafeSpaceChatController::deleteForEveryone(const QString &messageId) {
    const int index = messageIndexById(messageId);
    if (index < 0 || _isUnmatched || !canDeleteForEveryone(messages()[index])) return;
    const SafeSpaceMessage tombstone = SafespaceHistory::tombstoneOf(messages()[index]);
    replaceMessage(index, tombstone);
    _services.inbox->history().archiveDeletion(_match.partnerUuid, tombstone);
    notifyListeners();
    _send(safespace_frames::deleteForAll(messageId), true);
}

void SafeSpaceChatController::deleteMessageLocally(const QString &messageId) {
    if (messageId.startsWith(kRoulettePrefix)) {
        const auto before = _rouletteHistory.size();
        _rouletteHistory.removeIf([&](const SafeSpaceMessage &m) { return m.id == messageId; });
        if (_rouletteHistory.size() == before) return;
        _services.inbox->cacheRouletteHistory(_match.partnerUuid, _rouletteHistory);
        notifyListeners();
        return;
    }
    if (!messageById(messageId)) return;
    _removedIds.insert(messageId);
    removeMessageById(messageId);
    if (!isTemporary(messageId)) _services.inbox->history().archiveRemoval(_match.partnerUuid, messageId);
    notifyListeners();
}

void SafeSpaceChatController::setReply(const SafeSpaceMessage &message) {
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
    if (_isUnmatched) return;
    _send(safespace_frames::reaction(messageId, emoji), true);
}

void SafeSpaceChatController::handleTyping(const QString &text) {
    if (_isUnmatched) return;
    if (!text.isEmpty() && !_typingSent) {
        _typingSent = true;
        _send(safespace_frames::typing(true), false);
    }
    _cancelTimer(_typingTimer);
    _typingTimer = Clock::instance().schedule(kTypingIdleMs, guarded([this] {
                                                  _typingTimer = 0;
                                                  if (!_typingSent) return;
                                                  _typingSent = false;
                                                  _send(safespace_frames::typing(false), false);
                                              }));
}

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
    const int index = messageIndexById(messageId);
    if (index < 0) co_return;
    replaceMessage(index, messages()[index].copyWith({.isOneTimeViewed = true}));
    notifyListeners();
}

std::optional<QString> SafeSpaceChatController::buildReportContext() const {
    return ReportContext::fromSafespaceMessages(_combined(), _match.displayName());
}

void SafeSpaceChatController::dispose() {
    if (isDisposed()) return;
    if (_services.inbox->activePartnerUuid() == _match.partnerUuid) _services.inbox->setActivePartnerUuid(std::nullopt);
    if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    _cancelTimer(_typingTimer);
    if (_persistTimer) {
        _cancelTimer(_persistTimer);
        _flush();
    }
    SafeController::dispose();
}

} // namespace cv::chat
