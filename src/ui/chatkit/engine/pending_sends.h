#pragma once
// The sends of the chats on the roulette channel still in flight, by
// conversation (this account's identity and the partner's): being encrypted
// or uploaded, or handed to the connection and waiting for the server's copy
// (the echo). They belong to the conversation, not to the chat controller
// that started them: a chat closed and opened again in the same run finds
// its sends here, shows them sending and takes their echoes in order, so a
// retry never sends one twice. While no chat of the conversation is open,
// the echo (or the loss) of a send is written to the stored conversation.
//
// One per process (the wiring's); a controller built without one keeps its
// own, which then lives only as long as it.

#include <QHash>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/services/live/web_socket_service.h"
#include "domain/models/chat_message.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {
class ChatListService;
}

namespace cv::chat {

class PendingSends {
public:
    using DeviceIdReader = std::function<std::optional<QString>()>;
    using AttachmentId = quint64;

    PendingSends(std::shared_ptr<WebSocketService> live, std::shared_ptr<ChatListService> chats,
                 DeviceIdReader deviceId);
    ~PendingSends();
    PendingSends(const PendingSends &) = delete;
    PendingSends &operator=(const PendingSends &) = delete;

    struct Conversation {
        QString partnerId;
        // Temporary ids handed to the connection, oldest first.
        std::deque<QString> handed;
        // Handed sends the user removed from this device, with their
        // recipient: their echoes are swallowed, not taken for a later send's.
        QHash<QString, QString> removed;
        // Temporary ids being encrypted or uploaded.
        QSet<QString> preparing;
    };
    static QString keyOf(const QString &myId, const QString &partnerId);
    Conversation &of(const QString &key);
    const Conversation &of(const QString &key) const;
    bool inFlight(const QString &key, const QString &temporaryId) const;

    // The server's copy of an own send, with what only this device knows:
    // the plaintext, the media key and the quote.
    static ChatMessage mergeEcho(const ChatMessage &pending, const ChatMessage &echo);

    // A chat shows the conversation: while attached (and `owner` lives) it
    // takes the echoes itself and hears of lost sends through `onLost`.
    AttachmentId attach(const QString &key, LifetimeToken owner, std::function<void(const QString &)> onLost);
    void detach(AttachmentId id);

    // Hands the frame of `temporaryId` to the connection (queued while offline).
    void handOver(const QString &key, const QString &temporaryId, const Json &frame);
    // A send given up before it was handed over.
    void giveUp(const QString &key, const QString &temporaryId);

private:
    struct Attachment {
        AttachmentId id;
        QString key;
        LifetimeToken owner;
        std::function<void(const QString &)> onLost;
    };
    bool _attached(const QString &key);
    void _lost(const QString &key, const QString &temporaryId);
    void _listen();
    void _onMessageFrame(const StompFrame &frame);
    // The stored conversation of a chat that is closed.
    void _storeStatus(const QString &partnerId, const QString &temporaryId, SendStatus status);
    void _storeEcho(const QString &partnerId, const QString &temporaryId, const ChatMessage &echo);

    std::shared_ptr<WebSocketService> _live;
    std::shared_ptr<ChatListService> _chats;
    DeviceIdReader _deviceId;
    mutable std::map<QString, Conversation> _conversations;
    std::vector<Attachment> _attachments;
    AttachmentId _nextAttachment = 1;
    WebSocketService::Unsubscribe _unsubscribe;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
