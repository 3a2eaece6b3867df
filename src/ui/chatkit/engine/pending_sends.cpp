/*
 * Tracks sends by temporary id from preparation, through handover to the connection, to their echo
 * or loss. An echo is not matched by temporary id but by position: it belongs to the oldest id in
 * `handed`, so the order of that queue is the link between a send and its server copy. While a
 * live attachment exists for the conversation, echoes are left to it and losses reach it through
 * `onLost`; otherwise the outcome is written to the cached history.
 */
#include "ui/chatkit/engine/pending_sends.h"

#include <algorithm>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/identity/chat_list_service.h"
#include "util/pending_saves.h"

namespace cv::chat {

namespace {
const QString kMessagesQueue = QStringLiteral("/user/queue/messages");
} // namespace

PendingSends::PendingSends(std::shared_ptr<WebSocketService> live, std::shared_ptr<ChatListService> chats,
                           DeviceIdReader deviceId)
    : _live(std::move(live)), _chats(std::move(chats)), _deviceId(std::move(deviceId)) {}

// Expiring comes first, so guarded callbacks are already cut off from this object while it
// unsubscribes and its members are destroyed.
PendingSends::~PendingSends() {
    _lifetime.expire();
    if (_unsubscribe) _unsubscribe();
}

// The newline lets of() cut the partner back out: ids "a" and "b" give "a\nb". `myId` must
// therefore contain no newline itself.
QString PendingSends::keyOf(const QString &myId, const QString &partnerId) { return myId + u'\n' + partnerId; }

PendingSends::Conversation &PendingSends::of(const QString &key) {
    // Creates the entry on first use. References into a std::map stay valid when other
    // conversations are added.
    Conversation &conversation = _conversations[key];
    // Takes everything after the first newline, so the key "a\nb" yields the partner "b".
    if (conversation.partnerId.isEmpty()) conversation.partnerId = key.section(u'\n', 1);
    return conversation;
}

// This lookup can insert as well, which is why `_conversations` is mutable.
const PendingSends::Conversation &PendingSends::of(const QString &key) const {
    return const_cast<PendingSends *>(this)->of(key);
}

// Looks up with find() rather than of(), so asking about an unknown conversation adds no entry.
bool PendingSends::inFlight(const QString &key, const QString &temporaryId) const {
    const auto found = _conversations.find(key);
    if (found == _conversations.end()) return false;
    const Conversation &conversation = found->second;
    return conversation.preparing.contains(temporaryId) ||
           std::find(conversation.handed.begin(), conversation.handed.end(), temporaryId) != conversation.handed.end();
}

// Starts from the echo, so the server's id and time win. The content comes from the pending copy,
// and `encrypted` is cleared to match that plaintext. The pending quote fills in only when the
// echo has none.
ChatMessage PendingSends::mergeEcho(const ChatMessage &pending, const ChatMessage &echo) {
    ChatMessage merged = echo;
    merged.content = pending.content;
    merged.fileKey = pending.fileKey;
    merged.encrypted = false;
    if (!merged.replyTo) merged.replyTo = pending.replyTo;
    merged.sendStatus = SendStatus::sent;
    return merged;
}

PendingSends::AttachmentId PendingSends::attach(const QString &key, LifetimeToken owner,
                                                std::function<void(const QString &)> onLost) {
    const AttachmentId id = _nextAttachment++;
    _attachments.push_back(Attachment{id, key, std::move(owner), std::move(onLost)});
    return id;
}

void PendingSends::detach(AttachmentId id) {
    std::erase_if(_attachments, [id](const Attachment &attachment) { return attachment.id == id; });
}

// Entries whose owner has died are dropped first, so a chat that ended without detach() no longer
// counts as open.
bool PendingSends::_attached(const QString &key) {
    std::erase_if(_attachments, [](const Attachment &attachment) { return !attachment.owner.alive(); });
    return std::any_of(_attachments.cbegin(), _attachments.cend(),
                       [&key](const Attachment &attachment) { return attachment.key == key; });
}

void PendingSends::handOver(const QString &key, const QString &temporaryId, const Json &frame) {
    Conversation &conversation = of(key);
    conversation.preparing.remove(temporaryId);
    // An id handed over again moves to the end of the queue, because its new echo will follow
    // those of the sends already waiting.
    std::erase(conversation.handed, temporaryId);
    conversation.handed.push_back(temporaryId);
    const auto recipient = json::optionalString(frame, "recipient_id");
    if (!recipient || recipient->isEmpty() || !_live) return;
    // Subscribing before sending keeps a quick echo from arriving unheard.
    _listen();
    _live->send(AppConfig::wsRouletteChat(*recipient), QString::fromUtf8(dumpJson(frame)), true,
                _lifetime.guard([this, key, temporaryId](SendDropReason reason) {
                    Logger::error(
                        QStringLiteral("Chat frame dropped for %1: %2").arg(temporaryId, sendDropReasonText(reason)));
                    _lost(key, temporaryId);
                }));
}

// Stores the failure only when no chat is attached; an attached one gets no `onLost` call from
// here.
void PendingSends::giveUp(const QString &key, const QString &temporaryId) {
    Conversation &conversation = of(key);
    conversation.preparing.remove(temporaryId);
    if (!_attached(key)) _storeStatus(conversation.partnerId, temporaryId, SendStatus::failed);
}

void PendingSends::_lost(const QString &key, const QString &temporaryId) {
    Conversation &conversation = of(key);
    // Must be read before the erase below, which removes the evidence.
    const bool wasHanded =
        std::find(conversation.handed.begin(), conversation.handed.end(), temporaryId) != conversation.handed.end();
    std::erase(conversation.handed, temporaryId);
    conversation.removed.remove(temporaryId);
    if (!wasHanded) return; // echoed meanwhile, or handed again by a retry
    if (!_attached(key)) {
        _storeStatus(conversation.partnerId, temporaryId, SendStatus::failed);
        return;
    }
    // Walks a copy, since `onLost` may attach or detach chats and so change the vector. `alive()`
    // is asked for each entry because an earlier callback may have ended a later owner.
    const std::vector<Attachment> attachments = _attachments;
    for (const Attachment &attachment : attachments)
        if (attachment.key == key && attachment.owner.alive() && attachment.onLost) attachment.onLost(temporaryId);
}

// Subscribes once, at the first handover that has a recipient and a connection; that one
// subscription serves every conversation.
void PendingSends::_listen() {
    if (_unsubscribe) return;
    _unsubscribe = _live->subscribe(kMessagesQueue, _lifetime.guard([this](const StompFrame &frame) {
        // Keeps an exception raised by one frame from escaping into the connection's callback.
        try {
            _onMessageFrame(frame);
        } catch (...) {
            Logger::error(QStringLiteral("PendingSends: frame failed"), currentExceptionText());
        }
    }));
}

void PendingSends::_onMessageFrame(const StompFrame &frame) {
    const std::optional<Json> body = tryParseJson(frame.body);
    if (!body || !body->is_object() || body->contains("type")) return;
    const auto device = _deviceId ? _deviceId() : std::nullopt;
    const ChatMessage echo = ChatMessage::fromJson(*body, device);
    // Without a known device id no echo can be recognised as this installation's. The same test
    // skips messages from partners and from this account's other devices.
    if (echo.id.isEmpty() || !device || echo.senderDeviceId != device) return;
    // The sender of an own message is this account, so the pair gives the same key as at handover.
    const QString key = keyOf(echo.senderId, echo.recipientId);
    const auto found = _conversations.find(key);
    // A chat that is open takes its echoes itself.
    if (found == _conversations.end() || found->second.handed.empty() || _attached(key)) return;
    Conversation &conversation = found->second;
    // Example: `handed` is [t1, t2] and t1 was removed. An echo for t1's recipient uses up t1, is
    // tombstoned and leaves t2 for the next echo. If t1 was meant for another recipient, t1 is
    // discarded and the same echo goes to t2.
    while (!conversation.handed.empty()) {
        const QString pendingId = conversation.handed.front();
        conversation.handed.pop_front();
        if (const auto removed = conversation.removed.constFind(pendingId);
            removed != conversation.removed.constEnd()) {
            // Copied before the erase, which invalidates the iterator.
            const QString recipient = *removed;
            conversation.removed.erase(removed);
            if (recipient != echo.recipientId) continue;
            // The tombstone uses the echo's id, since the server's copy does not go by the
            // temporary one.
            PendingSaves::instance().track(_chats->tombstoneMessage(conversation.partnerId, echo.id),
                                           QStringLiteral("Archive tombstone of a removed send"));
            return;
        }
        _storeEcho(conversation.partnerId, pendingId, echo);
        return;
    }
}

// Writes the history back only when the message is found with a different status; with nothing
// cached there is nothing to update.
void PendingSends::_storeStatus(const QString &partnerId, const QString &temporaryId, SendStatus status) {
    if (!_chats) return;
    std::optional<QList<ChatMessage>> history = _chats->getCachedChatHistory(partnerId);
    if (!history) return;
    for (ChatMessage &message : *history)
        if (message.id == temporaryId && message.sendStatus != status) {
            message.sendStatus = status;
            _chats->updateChatHistoryCache(partnerId, *history);
            return;
        }
}

void PendingSends::_storeEcho(const QString &partnerId, const QString &temporaryId, const ChatMessage &echo) {
    if (!_chats) return;
    std::optional<QList<ChatMessage>> history = _chats->getCachedChatHistory(partnerId);
    if (!history) return;
    for (ChatMessage &message : *history)
        if (message.id == temporaryId) {
            // From here on the message carries the echo's id, so a later lookup by the temporary
            // id no longer finds it.
            message = mergeEcho(message, echo);
            _chats->updateChatHistoryCache(partnerId, *history);
            return;
        }
}

} // namespace cv::chat
