#pragma once
// The list of roulette conversations of the identity in use, one entry per
// past partner, with a short plaintext preview of each conversation's last
// message. One instance serves the whole process: the account switch and the
// start-up bind it to the signed-in identity and reset it when the account
// goes. While bound it listens to "/user/queue/messages" itself, so order,
// unread marks and previews stay current while no chat screen is open.
//
// Previews are display text only: never stored, forgotten on reset. Every
// asynchronous step belongs to the binding it started in; once the binding
// changed (reset, another account), its late result is dropped, so one
// account's conversations never show up in another's list.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/chat_message.h"
#include "domain/models/chat_partner.h"
#include "domain/models/identity.h"
#include "ui/runtime/account_binding.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {
class ArchiveService;
class ChatListService;
class EncryptionService;
class NotificationService;
} // namespace cv

namespace cv::chat {

// The services the list reads; `archive` and `notifications` may be null.
struct ChatListServices {
    std::shared_ptr<ChatListService> chats;
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<EncryptionService> encryption;
    std::shared_ptr<ArchiveService> archive;
    std::shared_ptr<NotificationService> notifications;
};

class ChatListController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kMessagesDestination = "/user/queue/messages";
    // The preview of a new message this device could not decrypt.
    static inline const QString kEncryptedPreview = QStringLiteral("🔒 Encrypted message");
    // Waits between the fetches that look for a partner the server does not
    // list yet (the first fetch goes out at once).
    static constexpr std::array<qint64, 3> kNewPartnerRetryDelaysMs{400, 1200, 2500};

    explicit ChatListController(ChatListServices services);
    ~ChatListController() override;
    ChatListController(const ChatListController &) = delete;
    ChatListController &operator=(const ChatListController &) = delete;

    // Binds to the user's identity; completes after the first refresh. The
    // same account again only refreshes (previews and the listener stay);
    // another account starts from an empty list.
    QCoro::Task<void> bind(Identity identity);
    // Forgets the binding, the listener and all state.
    QCoro::Task<void> reset();
    // Reloads the list from the server and recomputes previews.
    QCoro::Task<void> refresh();
    // Removes the conversation at once, then on the server; a refused
    // deletion shows it again at the next refresh.
    QCoro::Task<void> deleteChat(QString partnerId);
    // A chat with the partner is open on this device: it reads the
    // conversation, so the entry reads as read, and so do the partner's
    // messages that arrive while it stays open (the server tells only the
    // account's other sessions). Each opening is closed once.
    void conversationOpened(const QString &partnerId);
    void conversationClosed(const QString &partnerId);

    const QList<ChatPartner> &chats() const { return _chats; }
    bool isLoading() const { return _isLoading; }
    // Partner identity id to preview text.
    const QMap<QString, QString> &previews() const { return _previews; }
    const std::optional<Identity> &identity() const { return _identity; }
    bool isListening() const { return static_cast<bool>(_unsubscribe); }

signals:
    // Once per change of the list, the previews or the loading flag.
    void changed();

private:
    void _resetState();
    void _subscribe();
    void _onFrame(const StompFrame &frame);
    void _handleIncomingMessage(const Json &frame);
    void _handleMessageFrame(const Json &frame);
    QCoro::Task<void> _updateExistingChat(ChatMessage message);
    QCoro::Task<void> _handleFirstMessageFromNewPartner(ChatMessage message);
    // Keeps a decrypted text in the store and archive (the ratchet reads it once).
    void _persistDecrypted(const QString &partnerId, const ChatMessage &message, const QString &plaintext);
    void _handleReadSelf(const Json &frame);
    // Marks the entry of `partnerId` read in `chats` when its last message is
    // the partner's; true when it changed.
    bool _markRead(QList<ChatPartner> &chats, const QString &partnerId) const;
    // _markRead for every conversation open on this device.
    void _markOpenRead(QList<ChatPartner> &chats) const;
    void _refreshIfLastMessage(const std::optional<QString> &messageId);
    // The plaintext of a partner's encrypted text, or none.
    QCoro::Task<std::optional<QString>> _decryptText(ChatMessage message, std::optional<QString> partnerUuid);
    std::optional<QString> _previewOfOwnOtherDeviceMessage(const QString &partnerId, const ChatMessage &message) const;
    void _decryptPreviewsFromCache(const QList<ChatPartner> &chats);
    QCoro::Task<void> _backfillPreviewsFromArchive(QList<ChatPartner> chats);
    QCoro::Task<void> _eagerDecryptEncryptedPreviews(QList<ChatPartner> chats);
    QCoro::Task<std::optional<QString>> _newestReadableText(ChatPartner entry);
    void _cacheNicknames(const QList<ChatPartner> &chats);
    void _startBackgroundPreviews(const QList<ChatPartner> &chats);
    bool _isMine(const ChatMessage &message) const;
    QString _myId() const;
    bool _hasPreview(const QString &partnerId) const { return !_previews.value(partnerId).isEmpty(); }
    void _notify() { emit changed(); }

    ChatListServices _services;
    bool _isLoading = true;
    QList<ChatPartner> _chats;
    QMap<QString, QString> _previews;
    std::optional<Identity> _identity;
    WebSocketService::Unsubscribe _unsubscribe;
    QSet<QString> _archiveBackfillAttempted;
    // Partner id to the number of chats open with them on this device.
    QHash<QString, int> _openConversations;
    // Work of an older binding (reset, another account) is dropped.
    ui::AccountBinding _account;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
