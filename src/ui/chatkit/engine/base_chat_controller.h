#pragma once
// The shared controller of the one-to-one chats on the roulette channel (the
// live roulette chat and the private chat with a past partner): one
// conversation with one partner, newest first, its live subscriptions, a
// mirror of the connection state, typing in both directions, read receipts,
// the like state with its match signal, the reply being composed, sending
// with optimistic messages, and the edits, deletions and reactions that
// arrive or leave. Every frame goes to "/app/chat/<partner identity id>".
//
// A subclass names the partner and subscribes its channels:
//
//   class MyChat final : public BaseChatController {
//       template <typename T, typename... A> friend std::shared_ptr<T> makeController(A &&...);
//       MyChat(ChatServices services, Identity partner);   // sets fields only
//   protected:
//       void start() override;                 // first virtual calls, e.g. connectWebSocket()
//       QString myId() const override;
//       std::optional<QString> partnerIdentityId() const override;
//       std::optional<QString> partnerUserUuid() const override;
//       void subscribeToChannels() override { subscribeStandardChannels(); }
//   };
//   auto chat = makeController<MyChat>(services, partner);
//
// Own messages: shown at once with a temporary id in state sending; they
// become sent only when the server's copy (the echo) arrives, and failed
// when encryption, upload or the connection gives them up. The sends in
// flight are the conversation's (PendingSends): a chat of the same
// conversation opened later in the run shows them sending and takes their
// echoes. A message stored as sending that is no longer in flight (an
// earlier run's) reads back as failed (failSendsNotInFlight).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/chat_message.h"
#include "domain/models/reply_preview.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/chatkit/engine/message_list_mixin.h"
#include "ui/chatkit/engine/pending_sends.h"
#include "ui/runtime/safe_controller.h"
#include "util/clock.h"
#include "util/json.h"

namespace cv::chat {

// A change-notifying counter (the match signal); listeners run at once.
class SignalCounter {
public:
    int value() const { return _value; }
    void raise();
    SafeController::ListenerId addListener(std::function<void(int)> listener);
    void removeListener(SafeController::ListenerId id);
    void dispose() { _listeners.clear(); }

private:
    int _value = 0;
    SafeController::ListenerId _nextId = 1;
    std::vector<std::pair<SafeController::ListenerId, std::function<void(int)>>> _listeners;
};

enum class SendOutcome {
    Handed,  // the frame is with the connection; the message shows sending until its echo
    Failed,  // the message shows failed with its content kept; retrySend may deliver it
    NotSent, // nothing shown and nothing sent (empty text, no partner, not retryable)
};

// What a send reports, so the composer keeps its text until it knows.
struct SendResult {
    SendOutcome outcome = SendOutcome::NotSent;
    QString messageId; // the temporary id of the shown message; empty for NotSent
    QString error;     // why it failed or was not sent
    bool handed() const { return outcome == SendOutcome::Handed; }
};

// A picked image: its name and bytes.
struct PickedFile {
    QString name;
    QByteArray bytes;
};

class BaseChatController : public SafeController, public MessageListMixin<ChatMessage> {
public:
    static constexpr qint64 kReconnectBannerDelayMs = 2000;
    static constexpr qint64 kTypingIdleMs = 2000;
    static constexpr qint64 kEditWindowMs = 15 * 60 * 1000;

    ~BaseChatController() override;

    // ---- State read by the screens ----
    bool isPartnerTyping() const { return _isPartnerTyping; }
    bool isConnected() const { return _isConnected; }
    bool isReconnecting() const { return _isReconnecting; }
    bool likedByMe() const { return _likedByMe; }
    bool likedByPartner() const { return _likedByPartner; }
    const std::optional<ReplyPreview> &replyingTo() const { return _replyingTo; }
    // Raised by one each time the like becomes mutual.
    SignalCounter &matchSignal() { return _matchSignal; }

    // ---- Paging: the conversation is held whole, the screen shows its newest part ----
    static constexpr int kPageSize = 20;
    // The newest visibleCount() messages of the conversation, newest first.
    QList<ChatMessage> visibleMessages() const;
    qsizetype visibleCount() const { return _visibleCount; }
    // The message list asks this when its view nears the oldest row, and page
    // after page while a tapped quote is not shown yet. True exactly while the
    // held conversation has older messages than are shown. Pages come from
    // memory at once, so there is never a page in flight to wait for. False
    // once everything held is shown, without a partner (there is no
    // conversation: the roulette while it searches) and once disposed.
    bool canLoadMore() const;
    // Shows up to kPageSize older messages; nothing unless canLoadMore().
    void loadMore();

    // ---- Who: supplied by the subclass ----
    virtual QString myId() const = 0; // empty when unknown
    virtual std::optional<QString> partnerIdentityId() const = 0;
    virtual std::optional<QString> partnerUserUuid() const = 0;
    // The account uuid of the current identity.
    std::optional<QString> myUserUuid() const;
    std::optional<QString> deviceId() const { return _services.deviceId(); }

    // ---- Channels and lifecycle ----
    // Opens the connection (not awaited), replaces earlier subscriptions by
    // subscribeToChannels(), mirrors the connection flag, notifies.
    void connectWebSocket();
    // The READ frame for the partner; not queued.
    virtual void sendReadReceipt();
    // On every change of the composer text: one START per burst, STOP 2 s
    // after the last change.
    void handleTyping(const QString &text);
    virtual void toggleLike();
    // Raises the match signal when the like became mutual just now.
    virtual void signalIfNewMatch(bool wasMutualBefore);
    void dispose() override;

    // ---- Sending ----
    virtual QCoro::Task<SendResult> sendMessage(QString text);
    virtual QCoro::Task<SendResult> sendImage(PickedFile file, bool isOneTime);
    // The recording at `filePath`; uploaded under its file name.
    virtual QCoro::Task<SendResult> sendVoice(QString filePath);
    // A failed text message again (same temporary id); other types stay failed.
    virtual QCoro::Task<SendResult> retrySend(QString messageId);
    // What retrySend can deliver: an own failed text message of this conversation.
    bool canRetry(const ChatMessage &message) const;

    // ---- Frames as they arrive (the subscriptions call these; tests too) ----
    // A frame of "/user/queue/messages": new messages, EDIT, DELETE,
    // REACTION_UPDATE, READ_SELF; any other type is logged and ignored.
    // Never raises.
    void receiveMessagesFrame(const Json &frame);
    // "/user/queue/read", "/user/queue/typing", "/user/queue/like"; frames of
    // anyone but the partner change nothing.
    void receiveReadFrame(const Json &frame);
    void receiveTypingFrame(const Json &frame);
    void receiveLikeFrame(const Json &frame);

    QCoro::Task<void> handleMessageFrame(Json frame);
    // A new message (frame or history), recognised by id before it is
    // decrypted, so one message is decrypted once; put in its place by time.
    QCoro::Task<void> receiveMessage(ChatMessage incoming);
    // What the server holds of the conversation that this chat missed (its
    // connection was down): each message it does not hold goes the way of a
    // live frame; a deletion for everyone of one it holds is applied.
    QCoro::Task<void> receiveMissed(QList<ChatMessage> fetched);
    QCoro::Task<void> handleEditFrame(Json frame);
    QCoro::Task<void> handleDeleteFrame(Json frame);
    void handleReactionUpdate(const Json &frame);
    void handleReadSelf(const Json &frame);

    QCoro::Task<QList<ChatMessage>> decryptMessages(QList<ChatMessage> messages);
    QCoro::Task<ChatMessage> decryptMessageIfNeeded(ChatMessage message);

    // ---- Changes the user makes ----
    bool canEdit(const ChatMessage &message) const;
    bool canDeleteForEveryone(const ChatMessage &message) const;
    // True when the edit was applied locally and its frame handed over.
    virtual QCoro::Task<bool> editMessage(QString messageId, QString newText);
    virtual void deleteForEveryone(const QString &messageId);
    virtual void deleteMessageLocally(const QString &messageId);
    virtual void sendReaction(const QString &messageId, const QString &emoji);
    void setReply(const ChatMessage &message);
    void clearReply();
    virtual std::optional<ReplyPreview> resolveReplyPreview(const QString &messageId) const;
    ReplyPreview previewFor(const ChatMessage &message) const;
    QCoro::Task<void> markOneTimeViewed(QString messageId);

    // Temporary ids of this conversation handed to the connection and not
    // yet echoed, oldest first.
    const std::deque<QString> &pendingEchoes() const { return _sends().handed; }

    // Messages stored as sending by an earlier run: nothing will echo them, so
    // they read back as failed (and can be retried).
    static QList<ChatMessage> failInterruptedSends(QList<ChatMessage> messages);
    // failInterruptedSends for the sends of this conversation no longer in
    // flight; those still in flight stay sending.
    QList<ChatMessage> failSendsNotInFlight(QList<ChatMessage> messages) const;
    // Newest first by timestamp; equal timestamps keep their order.
    static void sortNewestFirst(QList<ChatMessage> &messages);

protected:
    explicit BaseChatController(ChatServices services);

    // Subscribes the destinations of this chat through subscribeTo().
    virtual void subscribeToChannels() = 0;
    // After the connection came back; the base sends the read receipt.
    virtual void onReconnected();
    // After a new session of the live connection started, its subscriptions
    // made again (also after a loss too short to show as offline): what was
    // sent meanwhile never arrived as frames. Nothing by default.
    virtual void onSessionStarted() {}
    // Whether a message frame belongs to this conversation; the base takes
    // messages from or to the partner.
    virtual bool acceptsMessage(const ChatMessage &message) const;
    // After a new message (not an echo of a pending one) was put in front,
    // own optimistic sends included.
    virtual void onMessageAdded(const ChatMessage &message) { (void)message; }
    // The conversation the screen pages through, newest first; the base's is
    // messages().
    virtual const QList<ChatMessage> &pagedMessages() const { return messages(); }
    // Back to the newest page (another partner, a freshly loaded history).
    void showFirstPage() { _visibleCount = kPageSize; }
    // A message was put in front of the paged conversation: the oldest shown
    // one stays in view. The base calls it for the messages it adds.
    void keepOldestShown() { ++_visibleCount; }
    // Drops what belongs to the current partner (typing both ways, pending
    // echoes, subscriptions, a pending save); call it before the partner
    // changes, so a pending save and a STOP still reach the old one.
    void resetPartnerState();
    // Saves the conversation; the base coalesces the save of one turn into
    // one ChatListService::updateChatHistoryCache for the partner.
    virtual void persistConversation();
    // Writes one changed message (edit, deletion, reaction) to the store and archive.
    void persistChanged(const ChatMessage &message);

    // For subscribeToChannels(): a listener with the partner as owner; the
    // body is read as a JSON object (a frame without one is ignored) and
    // errors are logged, never passed to the connection.
    void subscribeTo(const QString &destination, std::function<void(const Json &)> handler);
    // The four roulette queues (messages, read, typing, like) with the
    // handlers above, then sendReadReceipt().
    void subscribeStandardChannels();
    // Starts a task whose errors are logged with `what`.
    static void runLogged(QCoro::Task<void> &&task, const QString &what);

    void setLikeStatus(bool likedByMe, bool likedByPartner);
    const ChatServices &services() const { return _services; }

private:
    void _onConnectionChanged(bool connected);
    void _stopConnectionWatch();
    void _unsubscribeAll();
    void _sendFrame(const Json &frame, bool queueIfOffline, WebSocketService::DropHandler onDropped = {});
    void _sendTyping(bool start);
    ChatMessage _optimisticMessage(const QString &content, const QString &messageType, bool encrypted,
                                   bool isOneTime) const;
    QString _newTemporaryId() const;
    void _markStatus(const QString &messageId, SendStatus status);
    void _handOver(const QString &temporaryId, const Json &frame);
    void _onSendDropped(const QString &temporaryId);
    // The sends of the conversation with the current partner.
    QString _sendKey() const;
    PendingSends::Conversation &_sends() const;
    void _attachSends();
    void _detachSends();
    QCoro::Task<SendResult> _dispatchText(QString partnerUuid, QString partnerId, std::optional<QString> replyId,
                                          QString temporaryId, QString text);
    // Encrypts a message's payload for every device and hands its frame over.
    QCoro::Task<SendResult> _encryptAndHandOver(QString payload, bool isOneTime, QString partnerUuid, QString partnerId,
                                                std::optional<QString> replyId, QString temporaryId, QString type);
    QCoro::Task<SendResult> _sendMedia(QByteArray bytes, QString uploadName, bool isOneTime, QString type);
    bool _isOwnEcho(const ChatMessage &message) const;
    bool _authoredBy(const Json &frame, const ChatMessage &message) const;
    void _flushSave();
    // One read receipt for everything the partner sent within one turn.
    void _requestReadReceipt();

    ChatServices _services;
    bool _isPartnerTyping = false;
    bool _isConnected = true;
    bool _isReconnecting = false;
    bool _likedByMe = false;
    bool _likedByPartner = false;
    std::optional<ReplyPreview> _replyingTo;
    TimerId _reconnectTimer = 0;
    std::vector<WebSocketService::Unsubscribe> _subscriptions;
    TimerId _typingTimer = 0;
    bool _isTyping = false;
    SignalCounter _matchSignal;
    std::optional<QMetaObject::Connection> _connectionWatch;
    std::optional<QMetaObject::Connection> _sessionWatch;
    PendingSends::AttachmentId _sendsAttachment = 0;
    QSet<QString> _framesInProgress;
    // Ids removed on this device while the chat is open (and removed sends'
    // server ids), so a later delivery does not bring them back.
    QSet<QString> _removedHere;
    bool _savePending = false;
    bool _readReceiptPending = false;
    mutable qint64 _lastTemporaryId = 0;
    qsizetype _visibleCount = kPageSize;
};

} // namespace cv::chat
