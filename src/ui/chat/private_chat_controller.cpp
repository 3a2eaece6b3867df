/*
 * Loads and keeps one private conversation. Starting shows the cached history, or else the stored
 * one, then connects and runs the server, Safespace and like loads side by side. The history load
 * reconciles server, archive and local copies by message id and merges them with whatever arrived
 * meanwhile. The coroutines take a lifetime token at the start and check it after waiting, before
 * they change state, since the controller can be disposed in between. The combined list of both
 * conversations is built on demand and dropped when the messages change or listeners are notified.
 */
#include "ui/chat/private_chat_controller.h"

#include <QHash>
#include <QSet>
#include <initializer_list>

#include "data/services/account/report_context.h"
#include "data/services/core/logger.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/presence/presence_stream.h"
#include "ui/chat/chat_list_controller.h"
#include "ui/chatkit/engine/history_merge.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {
// The messages of `byId`, each once, in the order their ids first appear in
// `lists`: the list kept newest first stays in order, so the merge after it
// need not sort thousands of messages again.
QList<ChatMessage> inListOrder(const QHash<QString, ChatMessage> &byId,
                               std::initializer_list<const QList<ChatMessage> *> lists) {
    // The copy comes from the index, not from the list, and an id no longer in the index is
    // skipped. With the lists [c, b] and [a, b] and b taken out of the index, the result is [c,
    // a].
    QList<ChatMessage> ordered;
    ordered.reserve(byId.size());
    QSet<QString> placed;
    placed.reserve(byId.size());
    for (const QList<ChatMessage> *list : lists)
        for (const ChatMessage &message : *list) {
            const auto found = byId.constFind(message.id);
            if (found == byId.constEnd() || placed.contains(message.id)) continue;
            placed.insert(message.id);
            ordered.append(*found);
        }
    return ordered;
}
} // namespace

std::shared_ptr<PrivateChatController> PrivateChatController::create(PrivateChatServices services, Identity partner) {
    return makeController<PrivateChatController>(std::move(services), std::move(partner));
}

PrivateChatController::PrivateChatController(PrivateChatServices services, Identity partner)
    : BaseChatController(std::move(services.chat)), _presenceService(std::move(services.presence)),
      _notifications(std::move(services.notifications)), _safespaceService(std::move(services.safespace)),
      _safespaceInbox(std::move(services.safespaceInbox)), _chatList(std::move(services.chatList)),
      _partner(std::move(partner)) {}

PrivateChatController::~PrivateChatController() {
    // An owner that only let go still stops the presence watch and the open-chat mark.
    if (!isDisposed()) PrivateChatController::dispose();
}

QString PrivateChatController::myId() const {
    const auto &identity = services().identity->cachedIdentity();
    return identity ? identity->id.value_or(QString()) : QString();
}

std::optional<QString> PrivateChatController::partnerUserUuid() const {
    // An empty uuid counts as none, so callers have one case to test before they look for a match
    // by it.
    if (!_partner.userUuid || _partner.userUuid->isEmpty()) return std::nullopt;
    return _partner.userUuid;
}

QString PrivateChatController::_logPrefix() const {
    return QStringLiteral("PrivateChat[%1] ").arg(_partner.id.value_or(QString()));
}

void PrivateChatController::start() { runLogged(_init(), _logPrefix() + QStringLiteral("start")); }

QCoro::Task<void> PrivateChatController::_init() {
    const LifetimeToken token = lifetimeToken();
    Deferred<> ready = _ready;
    const auto partnerId = _partner.id;
    // Without a partner id there is nothing to load, and the chat counts as initialized at once so
    // that the view and any waiter can go on. _loadHistory() and _loadLikeStatus() rely on this
    // return, because they dereference the id unchecked.
    if (!partnerId) {
        _initialized = true;
        ready.resolve();
        notifyListeners();
        co_return;
    }
    std::shared_ptr<ChatListService> chats = services().chats;
    // Open, the chat reads the conversation as it comes.
    if (_chatList) {
        _chatList->conversationOpened(*partnerId);
        // Remembered so that dispose() reports the close only if the open was reported.
        _openInList = true;
    }

    const auto cached = chats->getCachedChatHistory(*partnerId);
    Logger::debug(_logPrefix() + QStringLiteral("_init: in-memory cache = ") +
                  (cached ? QString::number(cached->size()) + QStringLiteral(" msgs") : QStringLiteral("null")));
    if (cached && !cached->isEmpty()) {
        QList<ChatMessage> list = failSendsNotInFlight(*cached);
        sortNewestFirst(list);
        setMessages(std::move(list));
        notifyListeners();
    }

    std::optional<QList<ChatMessage>> persisted;
    try {
        persisted = co_await chats->loadPersistedHistory(*partnerId);
    } catch (const std::exception &error) {
        Logger::error(_logPrefix() + QStringLiteral("_init: stored history unreadable"),
                      QString::fromUtf8(error.what()));
    }
    // The local copy of the deferred can be resolved here without touching the controller, which
    // may be gone by now.
    if (!stillLive(token)) {
        ready.resolve();
        co_return;
    }
    Logger::debug(_logPrefix() + QStringLiteral("_init: persisted disk store = ") +
                  (persisted ? QString::number(persisted->size()) + QStringLiteral(" msgs")
                             : QStringLiteral("null (no file / key not restored?)")));
    // The stored list is used only while memory is still empty, so a list set from the cache, or
    // messages that came during the read, are not overwritten.
    if (persisted && !persisted->isEmpty() && messages().isEmpty()) {
        QList<ChatMessage> list = failSendsNotInFlight(*persisted);
        sortNewestFirst(list);
        setMessages(std::move(list));
        notifyListeners();
    }

    connectWebSocket();
    if (_notifications) _notifications->activeChatPartnerId = partnerId;

    // QCoro tasks start running when they are called, so the three loads overlap and the awaits
    // below only collect them. Awaiting each call directly would run them one after another.
    QCoro::Task<void> history = _loadHistory();
    QCoro::Task<void> safespaceHistory = _loadSafespaceHistory();
    QCoro::Task<void> likes = _loadLikeStatus();
    co_await history;
    co_await safespaceHistory;
    co_await likes;
    if (!stillLive(token)) {
        ready.resolve();
        co_return;
    }
    // The Safespace load can set the match, so this test has to follow its await.
    if (_match && !_unmatched) {
        _listenSafespace();
        sendReadReceipt();
    }
    _initialized = true;
    ready.resolve();
    notifyListeners();
    _watchPresence();
}

QCoro::Task<void> PrivateChatController::_loadLikeStatus() {
    const LifetimeToken token = lifetimeToken();
    MatchLikeStatus status;
    try {
        status = co_await services().identity->getMatchLikeStatus(*_partner.id);
    } catch (const std::exception &error) {
        Logger::error(_logPrefix() + QStringLiteral("like status failed"), QString::fromUtf8(error.what()));
    }
    if (!stillLive(token)) co_return;
    setLikeStatus(status.likedByMe, status.likedByPartner);
}

QCoro::Task<void> PrivateChatController::_loadHistory() {
    const LifetimeToken token = lifetimeToken();
    const QString partnerId = *_partner.id;
    std::shared_ptr<ChatListService> chats = services().chats;
    // What the list held when the load started; frames and sends go on meanwhile.
    const QList<ChatMessage> before = messages();

    QList<ChatMessage> server;
    try {
        server = co_await chats->getChatHistory(partnerId, std::nullopt, deviceId());
    } catch (const std::exception &error) {
        Logger::error(_logPrefix() + QStringLiteral("_loadHistory: server history failed"),
                      QString::fromUtf8(error.what()));
    }
    if (!stillLive(token)) co_return;
    // Indexed only now: while the chat opens, its first page comes first.
    QHash<QString, ChatMessage> byId;
    byId.reserve(before.size());
    for (const ChatMessage &message : before)
        byId.insert(message.id, message);
    // Oldest first, and stable so that messages with equal timestamps keep the server's order;
    // those that need decrypting are handed on in the same order.
    std::stable_sort(server.begin(), server.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.timestamp < b.timestamp; });

    QList<ChatMessage> fresh;
    QList<ChatMessage> queued;
    int mine = 0;
    for (const ChatMessage &message : server) {
        if (message.senderId == myId()) ++mine;
        const auto local = byId.constFind(message.id);
        // A local copy spares a decryption only if it has real content and neither the edit time
        // nor the deleted mark differs from the server's. A message edited elsewhere therefore
        // goes through decryption again. The read flag may differ, because it is patched into the
        // copy below.
        const bool usable = local != byId.constEnd() && hasRealContent(*local) && local->editedAt == message.editedAt &&
                            local->deletedForAll == message.deletedForAll;
        if (usable)
            fresh.append(local->isRead == message.isRead ? *local : local->copyWith({.isRead = message.isRead}));
        else
            queued.append(message);
    }
    // Counted before the decrypted messages join the list, so the log can tell the two groups
    // apart.
    const qsizetype reused = fresh.size();
    const QList<ChatMessage> decrypted = co_await decryptMessages(queued);
    if (!stillLive(token)) co_return;
    fresh.append(decrypted);
    const auto locked = std::count_if(decrypted.begin(), decrypted.end(),
                                      [](const ChatMessage &m) { return m.content == ChatMarkers::kOwnUndecryptable; });

    QList<ChatMessage> archive;
    // The archive is asked only when it may add something: when there was no local list at the
    // start, or when some of the user's own messages came out undecryptable and a readable copy
    // may be there.
    if (before.isEmpty() || locked != 0) {
        try {
            archive = co_await chats->fetchArchivedHistory(partnerId);
        } catch (const std::exception &error) {
            Logger::error(_logPrefix() + QStringLiteral("_loadHistory: archive failed"),
                          QString::fromUtf8(error.what()));
        }
        if (!stillLive(token)) co_return;
    }
    Logger::debug(_logPrefix() +
                  QStringLiteral("_loadHistory: server returned %1 msgs (%2 mine), %3 reused from local, "
                                 "%4 decrypted, %5 rendered as 🔒; archive backfill = %6 msgs; "
                                 "current in-memory = %7 msgs")
                      .arg(fresh.size())
                      .arg(mine)
                      .arg(reused)
                      .arg(queued.size())
                      .arg(locked)
                      .arg(archive.size())
                      .arg(messages().size()));

    // A placeholder does not replace readable local content; only its read flag is taken over. If
    // the local copy says "hi" and is unread, and the server's is a placeholder marked read, the
    // entry stays "hi" and becomes read.
    for (const ChatMessage &message : fresh) {
        const auto local = byId.constFind(message.id);
        if (ChatMarkers::isPlaceholder(message.content) && local != byId.constEnd() && hasRealContent(*local)) {
            if (local->isRead != message.isRead) byId.insert(message.id, local->copyWith({.isRead = message.isRead}));
            continue;
        }
        byId.insert(message.id, message);
    }
    for (const ChatMessage &message : archive) {
        // The archive ranks lowest: it adds ids that are missing and replaces a placeholder with
        // readable content, but leaves readable copies alone.
        const auto local = byId.constFind(message.id);
        if (local == byId.constEnd() ||
            (ChatMarkers::isPlaceholder(local->content) && !ChatMarkers::isPlaceholder(message.content)))
            byId.insert(message.id, message);
    }

    QSet<QString> deleted;
    try {
        deleted = co_await chats->fetchDeletedMessageIds(partnerId);
    } catch (const std::exception &error) {
        Logger::error(_logPrefix() + QStringLiteral("_loadHistory: deleted ids failed"),
                      QString::fromUtf8(error.what()));
    }
    if (!stillLive(token)) co_return;
    // Deleted messages leave the index before the merge and then the local store, so that an
    // archived or stored copy does not bring them back. If the fetch failed, the set is empty and
    // nothing is removed.
    if (!deleted.isEmpty()) {
        for (const QString &id : deleted)
            byId.remove(id);
        co_await chats->pruneDeletedLocally(partnerId, deleted);
        if (!stillLive(token)) co_return;
    }

    // The live list needs the same filter, since it may still hold a message the index has just
    // dropped.
    const auto withoutDeleted = [&deleted](QList<ChatMessage> list) {
        if (!deleted.isEmpty())
            list.removeIf([&deleted](const ChatMessage &message) { return deleted.contains(message.id); });
        return list;
    };
    // Reused, decrypted and archived copies arrive in no common order.
    const QList<ChatMessage> loaded = inListOrder(byId, {&before, &fresh, &archive});
    // Held to see whether the list changed while the merge ran on a worker.
    const QList<ChatMessage> held = messages();
    // QList is implicitly shared, so the held copy and the live list use one buffer until a write
    // to the live list detaches it. Comparing data pointer and size below is therefore enough to
    // notice a change, without going through the messages.
    QList<ChatMessage> merged = co_await mergeLoadedHistoryOnWorker(before, loaded, withoutDeleted(held));
    if (!stillLive(token)) co_return;
    // A frame or a send changed the list meanwhile (rare): merged again, here, with the list as it is now.
    if (messages().constData() != held.constData() || messages().size() != held.size())
        merged = mergeLoadedHistory(before, loaded, withoutDeleted(messages()));
    sortNewestFirst(merged);
    setMessages(std::move(merged));
    persistConversation();
    showFirstPage();
}

void PrivateChatController::onSessionStarted() { runLogged(_catchUp(), _logPrefix() + QStringLiteral("catch-up")); }

QCoro::Task<void> PrivateChatController::_catchUp() {
    const LifetimeToken token = lifetimeToken();
    const auto partnerId = _partner.id;
    if (!partnerId || isDisposed()) co_return;
    // From the newest message with a server id: a send still waiting for its
    // echo carries the local clock. One millisecond back, so a message with
    // the same time is not passed over (the merge by id drops the repeat).
    std::optional<DateTime> since;
    for (const ChatMessage &message : messages())
        if (!message.isTemporary() && (!since || *since < message.timestamp)) since = message.timestamp;
    // If the newest such message is stamped 5000 ms, the request starts at 4999. With no such
    // message it stays empty, and the request is the same as the one in _loadHistory().
    if (since) since = since->addMs(-1);
    QList<ChatMessage> fetched;
    try {
        fetched = co_await services().chats->getChatHistory(*partnerId, since, deviceId());
    } catch (const std::exception &error) {
        Logger::error(_logPrefix() + QStringLiteral("catch-up failed"), QString::fromUtf8(error.what()));
    }
    if (!stillLive(token) || fetched.isEmpty()) co_return;
    co_await receiveMissed(std::move(fetched));
}

void PrivateChatController::_watchPresence() {
    if (!_presenceService || !_partner.id) return;
    _presence = _presenceService->watch(*_partner.id);
    if (!_presence) return;
    // The connection has no context object, so Qt does not end it together with the controller;
    // dispose() disconnects it through the stored handle.
    _presenceConnection = QObject::connect(_presence.get(), &PresenceStream::changed,
                                           [token = lifetimeToken(), this](const PresenceStatus &status) {
                                               if (!stillLive(token)) return;
                                               _partnerOnline = status.online;
                                               _partnerLastSeen = status.lastSeen;
                                               notifyListeners();
                                           });
}

const QList<ChatMessage> &PrivateChatController::_combined() const {
    // Without Safespace messages the base list itself is returned, with no copy made. Either way
    // the caller gets a reference that is good only until the next change, since notifyListeners()
    // and onMessagesChanged() drop the cache.
    if (_safespace.isEmpty()) return messages();
    if (!_combinedCache) {
        QList<ChatMessage> all = safespaceMessages();
        all.append(messages());
        sortNewestFirst(all);
        _combinedCache = std::move(all);
    }
    return *_combinedCache;
}

std::optional<QString> PrivateChatController::buildReportContext() const {
    return ReportContext::fromChatMessages(_combined(), myId(), _partner.nickname);
}

void PrivateChatController::notifyListeners() {
    // The cache goes before the base class tells the listeners, because they may read the combined
    // list again at once.
    _combinedCache.reset();
    BaseChatController::notifyListeners();
}

void PrivateChatController::onMessagesChanged() {
    _combinedCache.reset();
    BaseChatController::onMessagesChanged();
}

void PrivateChatController::dispose() {
    if (isDisposed()) return;
    if (_safespaceUnsubscribe) std::exchange(_safespaceUnsubscribe, nullptr)();
    QObject::disconnect(_presenceConnection);
    if (_presenceService && _partner.id) _presenceService->unwatch(*_partner.id);
    _presence.reset();
    // Cleared only while it still names this partner: another chat may have opened meanwhile and
    // put its own id there.
    if (_notifications && _notifications->activeChatPartnerId == _partner.id)
        _notifications->activeChatPartnerId.reset();
    if (std::exchange(_openInList, false)) _chatList->conversationClosed(*_partner.id);
    BaseChatController::dispose();
    _ready.resolve();
}

} // namespace cv::chat
