#pragma once
// One open Safespace conversation: the chat with one match, on the
// conversation's own channel (sent to "/app/safespace/<partner user uuid>",
// received on "/user/queue/safespace"). Everything here is keyed by the
// partner's account uuid. The history shown is the stored conversation, the
// server's messages after what last reached this device and, on a device
// that knows nothing yet, the archive, without what was deleted on this
// device; the pair's earlier roulette chat follows below it.
//
// While open it marks its partner in the inbox, which then leaves the
// conversation's frames to it; it listens before it marks, and the frames
// that arrive while the history loads wait and are applied after the merge.
// Its listener has an owner of its own, so a private chat with the same
// partner open at the same time keeps receiving too. Saves go through the
// inbox's history writer (one chain per conversation), are debounced, and
// belong to the account bound when the chat opened: after a switch they are
// dropped. Frames, decryption and sends are the shared
// SafespaceConversation's; this keeps the list, paging, typing, saves and the
// roulette history below.
//
// Frames sent while its live connection was down are lost: on each new
// session it fetches what the server holds after the newest message it
// shows and lets each through the conversation as a frame of it would go.

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/match.h"
#include "domain/models/reply_preview.h"
#include "domain/models/safe_space_message.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/engine/chat_services.h"
#include "ui/chatkit/engine/message_list_mixin.h"
#include "ui/runtime/account_binding.h"
#include "ui/runtime/safe_controller.h"
#include "util/clock.h"
#include "util/json.h"

namespace cv {
class SafeSpaceService;
}

namespace cv::chat {

class SafespaceConversation;
class SafespaceInboxController;

struct SafespaceChatServices {
    // identity, chats (roulette histories), encryption, live, device and
    // media (one-time marks) are used.
    ChatServices chat;
    std::shared_ptr<SafeSpaceService> safespace; // messages, read mark
    std::shared_ptr<SafespaceInboxController> inbox;
};

class SafeSpaceChatController final : public SafeController, public MessageListMixin<SafeSpaceMessage> {
    template <typename T, typename... A> friend std::shared_ptr<T> cv::chat::makeController(A &&...);
    SafeSpaceChatController(SafespaceChatServices services, Match match);

public:
    static constexpr int kPageSize = 20;
    static constexpr qint64 kPersistDebounceMs = 400;
    static constexpr qint64 kTypingIdleMs = 2000;

    static std::shared_ptr<SafeSpaceChatController> create(SafespaceChatServices services, Match match);
    ~SafeSpaceChatController() override;

    // The listener owner on "/user/queue/safespace" of the chat with this partner.
    static QString listenerOwner(const QString &partnerUuid);

    const Match &match() const { return _match; }
    bool isLoaded() const { return _isLoaded; }
    bool isUnmatched() const { return _isUnmatched; }
    bool isPartnerTyping() const { return _isPartnerTyping; }
    // The history is loaded and the frame listener applies frames as they come.
    bool isListening() const { return _unsubscribe && _framesLive; }
    const std::optional<ReplyPreview> &replyingTo() const { return _replyingTo; }
    // The last failure the user should see (a text that could not be
    // encrypted); empty after the next successful send.
    const QString &lastError() const { return _lastError; }

    // Paging over the Safespace messages followed by the roulette history.
    QList<SafeSpaceMessage> visibleMessages() const;
    bool canLoadMore() const;
    void loadMore();
    bool isEmpty() const { return _combined().isEmpty(); }
    int visibleCount() const { return _visibleCount; }
    const QList<SafeSpaceMessage> &rouletteHistory() const { return _rouletteHistory; }

    // Sending. A text that cannot be encrypted is not sent and not shown; the
    // result says why, so the composer keeps the typed text.
    QCoro::Task<SendResult> sendMessage(QString text);
    QCoro::Task<SendResult> sendImage(PickedFile file, bool isOneTime);
    QCoro::Task<SendResult> sendVoice(QString filePath);
    QCoro::Task<void> editMessage(QString messageId, QString text);
    bool canEdit(const SafeSpaceMessage &message) const;
    void deleteForEveryone(const QString &messageId);
    bool canDeleteForEveryone(const SafeSpaceMessage &message) const;
    void deleteMessageLocally(const QString &messageId);
    void setReply(const SafeSpaceMessage &message);
    void clearReply();
    void sendReaction(const QString &messageId, const QString &emoji);
    void handleTyping(const QString &text);
    QCoro::Task<void> markOneTimeViewed(QString messageId);
    std::optional<QString> buildReportContext() const;

    // Closes the chat's own page (set by the screen); run on an unmatch.
    void setCloseHandler(std::function<void()> close) { _close = std::move(close); }

    // A decoded frame of "/user/queue/safespace" (the listener calls it; tests too).
    void receiveFrame(const Json &frame);

    void notifyListeners() override;
    void dispose() override;

protected:
    void start() override;
    void onMessagesChanged() override;

private:
    QCoro::Task<void> _init();
    QCoro::Task<void> _loadMessages();
    QCoro::Task<void> _loadRouletteHistory();
    std::unique_ptr<SafespaceConversation> _makeConversation();
    void _subscribeChannel();
    void _applyWaitingFrames();
    void _watchSessions();
    QCoro::Task<void> _catchUp();
    void _markRead();
    void _setPartnerTyping(bool typing);
    void _handleUnmatch();
    QCoro::Task<SendResult> _sendMedia(QByteArray bytes, QString uploadName, bool isOneTime, QString type,
                                       QString logText);
    void _insertAtTop(SafeSpaceMessage message);
    void _stopTyping();
    void _schedulePersist();
    void _flush();
    void _archiveNew();
    void _cancelTimer(TimerId &timer);
    const QList<SafeSpaceMessage> &_combined() const;

    SafespaceChatServices _services;
    Match _match;
    bool _isUnmatched = false;
    QList<SafeSpaceMessage> _rouletteHistory;
    TimerId _persistTimer = 0;
    QSet<QString> _archivedIds;
    // Ids this device took out of the conversation (local deletions, echoed
    // temporary ids); the stored list loses them at the next save.
    QSet<QString> _removedIds;
    bool _isPartnerTyping = false;
    TimerId _typingTimer = 0;
    bool _typingSent = false;
    bool _isLoaded = false;
    WebSocketService::Unsubscribe _unsubscribe;
    // Frames arrived before the history was merged, in order.
    bool _framesLive = false;
    QList<Json> _waitingFrames;
    // A new live session started before the history was merged: its catch-up follows the merge.
    bool _catchUpAfterMerge = false;
    QMetaObject::Connection _sessionWatch;
    // The account the chat opened under; its changes are saved for it only.
    ui::AccountBinding::Ticket _account;
    int _visibleCount = kPageSize;
    mutable std::optional<QList<SafeSpaceMessage>> _combinedCache;
    std::optional<ReplyPreview> _replyingTo;
    QString _lastError;
    std::function<void()> _close;
    std::unique_ptr<SafespaceConversation> _conversation;
};

} // namespace cv::chat
