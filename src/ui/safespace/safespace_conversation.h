#pragma once
// One Safespace conversation without widgets: what the Safespace chat and the
// private chat's Safespace side both do with it. It reads the frames of
// "/user/queue/safespace" for one partner (new messages and own echoes,
// edits, deletions, reactions, read marks, typing, the unmatch), decrypts,
// and sends to "/app/safespace/<partner user uuid>". Everything is keyed by
// the partner's account uuid.
//
// The list it reads and changes is its owner's (SafespaceMessageList, newest
// first); what the owner stores, previews and notifies it learns through the
// hooks. The owner holds the conversation as a member and hands it its own
// lifetime token: work in flight stops once the owner is disposed or gone.
//
//   _conversation = std::make_unique<SafespaceConversation>(partnerUuid, services,
//                                                           std::make_unique<MyList>(...), hooks, lifetimeToken());
//   _conversation->receive(frame);                      // every frame of the queue the owner lets through
//   co_await _conversation->sendText(text, takeComposer, failure);

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/reply_preview.h"
#include "domain/models/safe_space_message.h"
#include "ui/chatkit/engine/base_chat_controller.h"
#include "ui/chatkit/engine/chat_services.h"
#include "util/json.h"
#include "util/lifetime_guard.h"

namespace cv {
struct MediaUpload;
}

namespace cv::chat {

class SafespaceHistory;

// The owner's list of the conversation, newest first.
class SafespaceMessageList {
public:
    virtual ~SafespaceMessageList() = default;
    virtual int count() const = 0;
    virtual const SafeSpaceMessage &at(int index) const = 0;
    // -1 when the id is not in the list.
    virtual int indexOf(const QString &id) const = 0;
    virtual void replaceAt(int index, SafeSpaceMessage message) = 0;
    virtual void removeAt(int index) = 0;
    // A message put in front: an arrival or an own send.
    virtual void prepend(SafeSpaceMessage message) = 0;
};

struct SafespaceConversationServices {
    ChatServices chat;                         // identity (own account uuid), encryption, live, device id
    std::shared_ptr<SafespaceHistory> history; // the archive entries of deletions
};

struct SafespaceConversationHooks {
    // Required: after every change of the list (the owner notifies), and
    // whether the pair has unmatched (nothing more is shown or sent).
    std::function<void()> changed;
    std::function<bool()> ended;
    // Optional.
    // Messages a frame or the user changed, and ids taken out of the list
    // (an echoed temporary copy, a local deletion): the owner's store.
    std::function<void(const QList<SafeSpaceMessage> &, const QSet<QString> &)> store;
    // An edit (own or the partner's) changed the message with this id.
    std::function<void(const QString &id)> edited;
    // The readable text of a text message under its server id: the partner's
    // decrypted or edited, an own one echoed. Runs after a decryption even
    // when the owner closed meanwhile: it must not reach the owner itself.
    std::function<void(const QString &id, const QString &text)> preview;
    // A message of the partner arrived (new, or again).
    std::function<void()> partnerMessage;
    // The partner started or stopped typing; without it typing frames are dropped.
    std::function<void(bool typing)> partnerTyping;
    // The pair unmatched.
    std::function<void()> unmatched;
};

struct SafespaceConversationOptions {
    // Put before the engine's log lines.
    QString logPrefix;
    // A message the list already holds arrives again: reconciled with the
    // held copy, or dropped (and then each id is decrypted once at a time).
    enum class Repeat { Reconcile, Drop } repeat = Repeat::Reconcile;
};

// What an own message answers: the id its frame names and the quote it shows.
struct SafespaceReply {
    std::optional<QString> id;
    std::optional<ReplyPreview> preview;
};

// How a text that cannot be encrypted is told, in the owner's words.
struct SafespaceTextFailure {
    QString log;                  // logged with the cause
    std::optional<QString> error; // what the send answers; the cause when none
    std::function<void()> show;   // run while the owner lives, after the log line
};

class SafespaceConversation {
public:
    SafespaceConversation(QString partnerUuid, SafespaceConversationServices services,
                          std::unique_ptr<SafespaceMessageList> list, SafespaceConversationHooks hooks,
                          LifetimeToken ownerLifetime, SafespaceConversationOptions options = {});
    ~SafespaceConversation();
    SafespaceConversation(const SafespaceConversation &) = delete;
    SafespaceConversation &operator=(const SafespaceConversation &) = delete;

    const QString &partnerUuid() const { return _partnerUuid; }

    // An own text of the conversation, confirmed, not deleted, within the chats' edit window.
    static bool canEdit(const SafeSpaceMessage &message);
    static bool canDeleteForEveryone(const SafeSpaceMessage &message);

    // ---- Incoming ----
    // Listens on "/user/queue/safespace" under `listenerOwner` until the
    // returned call; each body that reads as a JSON object goes to `receive`
    // while the owner lives, any other is logged with `failureLog`.
    WebSocketService::Unsubscribe listen(const QString &listenerOwner, std::function<void(const Json &)> receive,
                                         const QString &failureLog) const;
    // A decoded frame, handled by its kind. A message that names another
    // conversation, a read mark or typing of anyone but the partner and an
    // unmatch of another pair change nothing.
    void receive(const Json &frame);
    // The message with its own envelope decrypted (as it came when it holds none).
    QCoro::Task<SafeSpaceMessage> decrypt(SafeSpaceMessage message);
    // Messages of the server's history no frame brought (the connection was
    // down), oldest first, each the way of a frame of it. One the list holds
    // or that is being decrypted is not decrypted again: a held one only
    // takes a deletion for everyone.
    QCoro::Task<void> receiveMissed(QList<SafeSpaceMessage> fetched);

    // ---- Outgoing ----
    void send(const Json &frame, bool queued = true) const;
    // An own message as shown until its echo arrives, under a temporary id.
    SafeSpaceMessage optimistic(const QString &type, const QString &content, bool isOneTime,
                                const std::optional<QString> &fileKey, const SafespaceReply &reply) const;
    // Encrypts and sends a text and puts it in front. `takeComposer` runs once
    // the text is encrypted, right before its frame goes out: the owner hands
    // over the reply it answers and clears its composer state.
    QCoro::Task<SendResult> sendText(QString text, std::function<SafespaceReply()> takeComposer,
                                     SafespaceTextFailure failure);
    // Uploads an image or a voice recording, sends it from `device` naming
    // `replyToId`, and puts `shown(upload)` in front. A failure is logged with
    // `failureLog` and answered with its cause.
    QCoro::Task<SendResult> sendMedia(QString device, QByteArray bytes, QString uploadName, bool isOneTime,
                                      QString type, std::optional<QString> replyToId,
                                      std::function<SafeSpaceMessage(const MediaUpload &)> shown, QString failureLog);
    // True when the own text was changed here; its frame follows once
    // encrypted (a failure to send it is logged as `failureLog`).
    QCoro::Task<bool> edit(QString id, QString text, QString failureLog);
    void deleteForEveryone(const QString &id);
    // Gone from this device only; false when the list does not hold it.
    bool deleteLocally(const QString &id);
    void sendReaction(const QString &id, const QString &emoji) const;

private:
    QCoro::Task<void> _onMessage(Json frame);
    QCoro::Task<void> _arrive(SafeSpaceMessage message, bool dropRepeats);
    bool _takeEcho(const SafeSpaceMessage &echo);
    QCoro::Task<void> _onEdit(Json frame);
    // The held message a frame names under "message_id"; -1 when none.
    int _indexNamedBy(const Json &frame) const;
    // The tombstone in its place, stored and archived.
    void _deleteForAll(int index);
    void _onDelete(const Json &frame);
    void _onReaction(const Json &frame);
    void _onRead(const Json &frame);
    void _onTyping(const Json &frame);
    void _onUnmatch(const Json &frame);
    void _store(const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds = {}) const;
    std::optional<QString> _senderOf(const SafeSpaceMessage &message) const;

    const QString _partnerUuid;
    SafespaceConversationServices _services;
    std::unique_ptr<SafespaceMessageList> _list;
    SafespaceConversationHooks _hooks;
    LifetimeToken _owner;
    SafespaceConversationOptions _options;
    // Ids whose arrival is being decrypted: a repeat meanwhile is left to it.
    QSet<QString> _arriving;
};

} // namespace cv::chat
