#pragma once
// The Safespace conversations that are not open on screen. One instance
// serves the process: the start-up, the sign-in, the identity creation and
// the account switch bind it to the signed-in identity, and the account
// switch resets it. While bound it listens on "/user/queue/safespace":
// partner texts of closed conversations are decrypted, stored and kept as
// previews; "DELETE" of a message of a closed conversation turns its stored
// copy, cached copy and archive entry into the tombstone at once, and "EDIT"
// and "REACTION_UPDATE" change them likewise (the frame names only the
// message: the conversation is the one whose message the inbox stored, or
// else the stored one of a known match that holds the id). Messages it does
// not store (media, own texts of other devices) the chat fetches when it
// opens: the history's received mark stays behind them;
// "UNMATCH" purges the conversation; "MATCH_CREATED" of a new
// match drops what an earlier match with the same partner left behind.
//
// It also holds what the Safespace screens share for the signed-in account:
// the mark of the conversation open on screen, the decrypted previews, the
// open chats' conversation caches and the one history writer. All of it is
// per account and forgotten on reset, so nothing of one account shows under
// another.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/identity.h"
#include "domain/models/safe_space_message.h"
#include "ui/runtime/account_binding.h"
#include "ui/safespace/safespace_history.h"
#include "util/date_time.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {
class EncryptionService;
class SafeSpaceService;
} // namespace cv

namespace cv::chat {

struct SafespaceInboxServices {
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<SafespaceHistory> history;
    // Optional: its cached matches tell a replayed "MATCH_CREATED" from a new one.
    std::shared_ptr<SafeSpaceService> safespace;
    // This installation's device id (picks the envelope addressed to it).
    std::function<std::optional<QString>()> deviceId;
};

class SafespaceInboxController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kDestination = "/user/queue/safespace";

    explicit SafespaceInboxController(SafespaceInboxServices services);
    ~SafespaceInboxController() override;
    SafespaceInboxController(const SafespaceInboxController &) = delete;
    SafespaceInboxController &operator=(const SafespaceInboxController &) = delete;

    // The same account again keeps the listener and the previews.
    QCoro::Task<void> bind(Identity identity);
    // Drops the listener and everything kept for the account; no notification.
    QCoro::Task<void> reset();
    bool isListening() const { return static_cast<bool>(_unsubscribe); }
    const std::optional<QString> &boundUserUuid() const { return _account.account(); }
    // The binding of this moment: what is changed for it is dropped once the account changed.
    ui::AccountBinding::Ticket accountTicket() const { return _account.ticket(); }

    // The partner of the Safespace chat open on screen; its frames are the chat's.
    const std::optional<QString> &activePartnerUuid() const { return _activePartnerUuid; }
    void setActivePartnerUuid(std::optional<QString> partnerUuid) { _activePartnerUuid = std::move(partnerUuid); }

    // Decrypted texts by message id, in memory only.
    void cachePreview(const QString &messageId, const QString &text) { _previews.insert(messageId, text); }
    std::optional<QString> previewById(const QString &messageId) const;

    SafespaceHistory &history() const { return *_services.history; }
    std::shared_ptr<SafespaceHistory> sharedHistory() const { return _services.history; }

    // The open chats' lists by partner uuid, kept while the account is bound
    // so a reopened conversation shows at once.
    std::optional<QList<SafeSpaceMessage>> cachedConversation(const QString &partnerUuid) const;
    void cacheConversation(const QString &partnerUuid, QList<SafeSpaceMessage> messages);
    std::optional<QList<SafeSpaceMessage>> cachedRouletteHistory(const QString &partnerUuid) const;
    void cacheRouletteHistory(const QString &partnerUuid, QList<SafeSpaceMessage> messages);
    void evictConversationCache(const QString &partnerUuid);

    // What the subscription calls (tests feed frames here too).
    void receiveFrame(const StompFrame &frame);
    // A decoded frame, handled as if it had just arrived (a chat that closed
    // before applying them hands its waiting frames back).
    void receive(const Json &frame);

signals:
    // After a message was stored and after a conversation was purged.
    void changed();

private:
    void _handleFrame(const Json &frame);
    void _handleMessageFrame(const Json &frame);
    QCoro::Task<void> _applyDeletion(QString messageId);
    // The change of one message for the conversation with a partner.
    using ChangeFor = std::function<SafespaceHistory::MessageChange(const QString &partnerUuid)>;
    // An edit or a reaction of a closed conversation's stored message; an
    // edit is archived again.
    QCoro::Task<void> _applyChange(QString messageId, ChangeFor changeFor, bool archive);
    // The text of this device's envelope, sent by the partner or by another device of the account.
    ChangeFor _editChange(const Json &frame) const;
    // The conversations that may hold `messageId`, the likeliest first.
    QStringList _candidatePartners(const QString &messageId) const;
    // The tombstone put into the cached conversation, when it holds the message.
    std::optional<SafeSpaceMessage> _tombstoneCachedCopy(const QString &partnerUuid, const QString &messageId);
    // The stored copy of a changed message put into the cached conversation.
    void _patchCachedConversation(const QString &partnerUuid, const SafeSpaceMessage &changed);
    bool _openChatHolds(const QString &messageId) const;
    QCoro::Task<void> _decryptAndStore(SafeSpaceMessage message, QString partnerUuid);
    QCoro::Task<void> _purgeConversation(QString partnerUuid);
    QCoro::Task<void> _purgeStaleHistory(QString partnerUuid, std::optional<DateTime> matchedAt);
    std::optional<DateTime> _knownMatchedAt(const QString &partnerUuid) const;

    SafespaceInboxServices _services;
    WebSocketService::Unsubscribe _unsubscribe;
    std::optional<QString> _activePartnerUuid;
    QHash<QString, QString> _previews;
    // Partner uuid by id of the messages this inbox stored.
    QHash<QString, QString> _partnerByMessageId;
    QHash<QString, QList<SafeSpaceMessage>> _conversations;
    QHash<QString, QList<SafeSpaceMessage>> _rouletteHistories;
    // Matches announced to this binding, by partner uuid: when they were made.
    QHash<QString, DateTime> _announcedMatches;
    // Work of an older binding (reset, another account) is dropped.
    ui::AccountBinding _account;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
