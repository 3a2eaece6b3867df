#pragma once
// One private chat: the continued conversation with a past roulette partner,
// opened from the chat list with the partner's identity. The partner is fixed
// for the controller's life. It shows the roulette history with that partner
// (memory, local store, the server's history and the archive, merged), keeps
// the four roulette queues for this partner, follows the partner's presence,
// typing and likes, and sends through the base class's chat frames.
//
//   auto chat = PrivateChatController::create(services, partner);   // the route fills the services
//   ...
//   chat->dispose();   // when the screen closes
//
// Once the pair has a match (and `services.safespaceInbox` is set) new
// messages go on the pair's Safespace channel, keyed by the partner's account
// uuid; the Safespace conversation is shown beside the roulette one and
// stored through the inbox's one history writer. An unmatch stops that side.

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/identity.h"
#include "domain/models/match.h"
#include "domain/models/safe_space_message.h"
#include "ui/chat/private_chat_services.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/safespace/safespace_conversation.h"
#include "util/deferred.h"

namespace cv {
class PresenceStream;
}

namespace cv::chat {

class PrivateChatController final : public BaseChatController {
public:
    static std::shared_ptr<PrivateChatController> create(PrivateChatServices services, Identity partner);
    ~PrivateChatController() override;

    const Identity &partner() const { return _partner; }
    // The loads have finished; the conversation view shows nothing before.
    bool initialized() const { return _initialized; }
    bool partnerOnline() const { return _partnerOnline; }
    const std::optional<DateTime> &partnerLastSeen() const { return _partnerLastSeen; }

    // The transcript attached to a report; none when no message gives a line.
    std::optional<QString> buildReportContext() const;

    QString myId() const override;
    std::optional<QString> partnerIdentityId() const override { return _partner.id; }
    std::optional<QString> partnerUserUuid() const override;

    void dispose() override;
    void notifyListeners() override;

    // ---- The Safespace side ----
    // The pair's match; none before it is known and after an unmatch.
    const std::optional<Match> &match() const { return _match; }
    bool isUnmatched() const { return _unmatched; }
    // The Safespace conversation as shown (ids "safespace_" + server id), newest first.
    QList<ChatMessage> safespaceMessages() const;
    // The listener owner on "/user/queue/safespace": not the Safespace chat's,
    // so both receive when open together.
    static QString safespaceListenerOwner(const QString &partnerUuid);
    static bool isSafespaceId(const QString &id);
    // A decoded frame of "/user/queue/safespace" (the listener calls it; tests too).
    void receiveSafespaceFrame(const Json &frame);

    QCoro::Task<SendResult> sendMessage(QString text) override;
    QCoro::Task<SendResult> sendImage(PickedFile file, bool isOneTime) override;
    QCoro::Task<SendResult> sendVoice(QString filePath) override;
    QCoro::Task<bool> editMessage(QString messageId, QString newText) override;
    void deleteForEveryone(const QString &messageId) override;
    void deleteMessageLocally(const QString &messageId) override;
    void sendReaction(const QString &messageId, const QString &emoji) override;
    std::optional<ReplyPreview> resolveReplyPreview(const QString &messageId) const override;
    void sendReadReceipt() override;
    void signalIfNewMatch(bool wasMutualBefore) override;

    // Settles when the loads of the start have finished (or the chat closed first).
    Deferred<> whenInitialized() const { return _ready; }

private:
    template <typename T, typename... Args> friend std::shared_ptr<T> makeController(Args &&...args);
    PrivateChatController(PrivateChatServices services, Identity partner);

    void start() override;
    void subscribeToChannels() override { subscribeStandardChannels(); }
    // Catches up on what the chat missed while the connection was down.
    void onSessionStarted() override;
    void onMessagesChanged() override;
    // The pages cut the roulette and the Safespace conversation together.
    const QList<ChatMessage> &pagedMessages() const override { return _combined(); }

    QCoro::Task<void> _init();
    QCoro::Task<void> _loadHistory();
    // The server's messages since the newest one held, merged by id.
    QCoro::Task<void> _catchUp();
    QCoro::Task<void> _loadLikeStatus();
    void _watchPresence();
    QString _logPrefix() const;
    const QList<ChatMessage> &_combined() const;

    // Safespace side (private_chat_safespace.cpp).
    bool _safespaceReady() const;
    // The match is known: its conversation engine is made with the first one.
    void _setMatch(const Match &match);
    QCoro::Task<void> _activateSafespace();
    QCoro::Task<void> _loadSafespaceHistory();
    void _listenSafespace();
    void _handleUnmatch();
    QCoro::Task<SendResult> _sendSafespaceMedia(QByteArray bytes, QString uploadName, bool isOneTime, QString type);
    SafespaceReply _safespaceReply(const QString &type) const;
    void _storeSafespace(const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds = {});
    void _safespaceChanged();

    std::shared_ptr<PresenceService> _presenceService;
    std::shared_ptr<NotificationService> _notifications;
    std::shared_ptr<SafeSpaceService> _safespaceService;
    std::shared_ptr<SafespaceInboxController> _safespaceInbox;
    std::shared_ptr<ChatListController> _chatList;
    // The chat list holds this conversation as open (read here).
    bool _openInList = false;
    Identity _partner;
    bool _initialized = false;
    bool _partnerOnline = false;
    std::optional<DateTime> _partnerLastSeen;
    std::shared_ptr<PresenceStream> _presence;
    QMetaObject::Connection _presenceConnection;
    mutable std::optional<QList<ChatMessage>> _combinedCache;

    std::optional<Match> _match;
    bool _unmatched = false;
    bool _activatingSafespace = false;
    // Raw (server) form, newest first; shown through toChatMessage.
    QList<SafeSpaceMessage> _safespace;
    // Frames, decryption and sends of the Safespace side; made with the match
    // and kept to the end (work in flight may still hold it).
    std::unique_ptr<SafespaceConversation> _safespaceConversation;
    WebSocketService::Unsubscribe _safespaceUnsubscribe;
    Deferred<> _ready;
};

} // namespace cv::chat
