/*
 * Polls the server for a partner and turns the first usable answer into a running chat. A timer
 * tick starts a request; its answer stops the timer, names the partner, merges the conversation
 * from several sources, fetches the likes, then connects the channels and the presence watch. All
 * this runs in coroutines that can outlive both the search and the controller, so they carry the
 * search number they began with and compare it with the shared counter after an await. A new
 * search raises the counter, which makes older work end quietly.
 */
#include "ui/roulette/roulette_controller.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "data/services/core/logger.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/presence/presence_service.h"
#include "ui/chatkit/engine/history_merge.h"
#include "util/async.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {

// Failures of the three history requests leave that source empty.
QCoro::Task<QList<ChatMessage>> serverHistoryOrEmpty(std::shared_ptr<ChatListService> chats, QString partnerId,
                                                     std::optional<DateTime> since, std::optional<QString> deviceId) {
    // The arguments are taken by value because a reference could dangle once the coroutine
    // suspends. Awaiting inside the try is what brings a failed request into this catch instead of
    // the caller's.
    try {
        co_return co_await chats->getChatHistory(partnerId, since, deviceId);
    } catch (...) {
        Logger::error(QStringLiteral("getChatHistory failed for ") + partnerId, currentExceptionText());
    }
    co_return QList<ChatMessage>();
}

QCoro::Task<QList<ChatMessage>> archivedHistoryOrEmpty(std::shared_ptr<ChatListService> chats, QString partnerId,
                                                       bool wanted) {
    // The archive is wanted only when no message is held yet; otherwise this ends without a
    // request.
    if (!wanted) co_return QList<ChatMessage>();
    try {
        co_return co_await chats->fetchArchivedHistory(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("Archived history failed for ") + partnerId, currentExceptionText());
    }
    co_return QList<ChatMessage>();
}

QCoro::Task<QSet<QString>> deletedIdsOrNone(std::shared_ptr<ChatListService> chats, QString partnerId) {
    try {
        co_return co_await chats->fetchDeletedMessageIds(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("Deleted ids failed for ") + partnerId, currentExceptionText());
    }
    co_return QSet<QString>();
}

QCoro::Task<MatchLikeStatus> likeStatusOrNone(std::shared_ptr<IdentityService> identities, QString partnerId) {
    try {
        co_return co_await identities->getMatchLikeStatus(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("Like status failed for ") + partnerId, currentExceptionText());
    }
    co_return MatchLikeStatus{};
}

// A readable copy of a message is never replaced by a placeholder.
bool keepsHeld(const ChatMessage &held, const ChatMessage &incoming) {
    // All three conditions must hold to keep the old copy. A held readable "hi" survives an
    // incoming placeholder, but a held message still marked encrypted gives way, and a readable
    // incoming message always wins.
    return ChatMarkers::isPlaceholder(incoming.content) && !held.encrypted &&
           ChatMarkers::isUsablePreview(held.content);
}

} // namespace

RouletteController::RouletteController(RouletteServices services, Identity myIdentity)
    : BaseChatController(std::move(services.chat)), _presenceService(std::move(services.presence)),
      _myIdentity(std::move(myIdentity)) {}

RouletteController::~RouletteController() {
    _cancelPollTimer();
    _unwatchPresence();
}

void RouletteController::start() {
    BaseChatController::start();
    // startSearch() is virtual, so a subclass with its own way of finding partners is entered
    // here.
    startDetached(startSearch(), QStringLiteral("Roulette search"));
}

QString RouletteController::myId() const { return _myIdentity.id.value_or(QString()); }

std::optional<QString> RouletteController::partnerIdentityId() const { return _partner ? _partner->id : std::nullopt; }

std::optional<QString> RouletteController::partnerUserUuid() const {
    return _partner ? _partner->userUuid : std::nullopt;
}

QCoro::Task<void> RouletteController::startSearch() {
    if (isDisposed()) co_return;
    // Safe to call in any state: the reset drops whatever ran before, and the timer start replaces
    // a running timer. Nothing is awaited, so the reset is complete when the call returns.
    showSearching();
    _startPollingTimer();
    co_return;
}

void RouletteController::showSearching() {
    if (isDisposed()) return;
    // Raising the number retires the coroutines of the search before. If it goes from 4 to 5, a
    // request sent under 4 fails _searchCurrent() when its answer arrives and changes nothing.
    ++_search;
    _finding = false;
    _state = RouletteState::searching;
    _unwatchPresence();
    // While the left partner is still named (a pending save and a STOP go to them).
    resetPartnerState();
    _partner.reset();
    setMessages({});
    showFirstPage();
    setLikeStatus(false, false);
    clearReply();
    // Listeners are told last, so they never see the new state beside the old partner or messages.
    notifyListeners();
}

void RouletteController::presentPartner(Identity partner, QList<ChatMessage> messages, bool likedByMe,
                                        bool likedByPartner) {
    if (isDisposed()) return;
    _cancelPollTimer();
    // A poll answer still on its way would otherwise replace the partner presented here.
    ++_search;
    _finding = false;
    _partner = std::move(partner);
    sortNewestFirst(messages);
    setMessages(messages);
    showFirstPage();
    setLikeStatus(likedByMe, likedByPartner);
    _state = RouletteState::found;
    notifyListeners();
}

// A request already sent is not called back, and its answer can still bring a partner.
void RouletteController::pauseSearch() { _cancelPollTimer(); }

void RouletteController::resumeSearch() {
    if (_state == RouletteState::searching && !isDisposed()) _startPollingTimer();
}

void RouletteController::dispose() {
    // A second call ends here. The destructor repeats the two clean-up steps, which do nothing
    // when there is no timer and no watch.
    if (isDisposed()) return;
    _cancelPollTimer();
    _unwatchPresence();
    BaseChatController::dispose();
}

// ---- Search ----

void RouletteController::_startPollingTimer() {
    _cancelPollTimer();
    // The search number is read at each tick, not when the timer is set up, so a request belongs
    // to the search running at that moment.
    _pollTimer = Clock::instance().scheduleRepeating(kPollIntervalMs, guarded([this] {
                                                         // A tick does not wait for the request of an earlier one.
                                                         startDetached(_poll(_search), QStringLiteral("Roulette poll"));
                                                     }));
}

void RouletteController::_cancelPollTimer() {
    if (_pollTimer) Clock::instance().cancel(_pollTimer);
    // Zero stands for "no timer"; isPolling() relies on it, and it makes a repeated cancel
    // harmless.
    _pollTimer = 0;
}

QCoro::Task<void> RouletteController::_poll(quint64 search) {
    // Taken before the first await, while the controller surely exists; afterwards the token tells
    // whether members may be read at all.
    const LifetimeToken token = lifetimeToken();
    std::optional<Identity> found;
    try {
        found = co_await services().identity->findRouletteMatch();
    } catch (...) {
        // The search never reports an error: the next tick asks again.
        Logger::debug(QStringLiteral("Roulette poll failed: ") + currentExceptionText());
        co_return;
    }
    // The order matters: _searchCurrent() must pass before a member is touched. No match, or one
    // with a missing or empty id, leaves the timer running for the next tick.
    if (!_searchCurrent(token, this, search) || !found || !found->id || found->id->isEmpty()) co_return;
    // An answer of this search is the server's pairing (the partner sees this
    // user now), so it is taken even while the search is paused; one that
    // comes after another answer already named a partner is dropped, and so
    // is every answer of an earlier search (above).
    if (_state != RouletteState::searching || _finding) co_return;
    // With requests from the ticks at 3 s and 6 s both open, the first answer sets _finding and
    // the second is turned away above.
    co_await _foundSequence(*found, search);
}

QCoro::Task<void> RouletteController::_foundSequence(Identity partner, quint64 search) {
    const LifetimeToken token = lifetimeToken();
    _finding = true;
    try {
        co_await _runFoundSequence(std::move(partner), search);
    } catch (...) {
        // A failure in work of an earlier search is ignored, since the newer search has its own
        // polling.
        if (!_searchCurrent(token, this, search)) co_return;
        // The poll has stopped by now: search again rather than stand still.
        Logger::error(QStringLiteral("Roulette: showing the partner failed"), currentExceptionText());
        _finding = false;
        startDetached(startSearch(), QStringLiteral("Roulette search"));
        co_return;
    }
    // Cleared only for the same search; after a restart the flag belongs to the newer one.
    if (_searchCurrent(token, this, search)) _finding = false;
}

QCoro::Task<void> RouletteController::_runFoundSequence(Identity partner, quint64 search) {
    const LifetimeToken token = lifetimeToken();
    _cancelPollTimer();
    // The id is copied before the move empties `partner`. From the next line on
    // partnerIdentityId() answers, although the state stays searching until the history and likes
    // are in.
    const QString partnerId = partner.id.value_or(QString());
    _partner = std::move(partner);
    co_await _loadExistingHistory(partnerId, search);
    if (!_searchCurrent(token, this, search)) co_return;
    const MatchLikeStatus likes = co_await likeStatusOrNone(services().identity, partnerId);
    if (!_searchCurrent(token, this, search)) co_return;
    setLikeStatus(likes.likedByMe, likes.likedByPartner);
    // Set only after the last await, so the channels, the presence watch and the notification
    // follow without a new search slipping in between.
    _state = RouletteState::found;
    connectWebSocket();
    _watchPresence(partnerId);
    notifyListeners();
}

// ---- History ----

QCoro::Task<void> RouletteController::_loadExistingHistory(QString partnerId, quint64 search) {
    const LifetimeToken token = lifetimeToken();
    const auto chats = services().chats;
    // Stays empty when the store could not be read, which differs from a readable but empty
    // history: the messages are then left as they are and the server is still asked.
    std::optional<QList<ChatMessage>> persisted;
    try {
        persisted = co_await chats->loadPersistedHistory(partnerId);
    } catch (...) {
        Logger::error(QStringLiteral("Stored history unreadable for ") + partnerId, currentExceptionText());
    }
    if (!_searchCurrent(token, this, search)) co_return;
    if (persisted) {
        QList<ChatMessage> stored = failSendsNotInFlight(*persisted);
        sortNewestFirst(stored);
        setMessages(stored);
        showFirstPage();
        notifyListeners();
    }

    // Snapshot from before the requests. The final merge compares it with messages() to tell what
    // arrived meanwhile.
    const QList<ChatMessage> before = messages();
    QList<ChatMessage> indexed = before;
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < indexed.size(); ++i)
        position.insert(indexed[i].id, i);
    // The newest timestamp held, whatever the order: 10, 30, 20 gives 30. With no messages it
    // stays unset and the server gets no lower bound.
    std::optional<DateTime> since;
    for (const ChatMessage &message : before)
        if (!since || message.timestamp > *since) since = message.timestamp;

    // Started together.
    auto server = serverHistoryOrEmpty(chats, partnerId, since, deviceId());
    // A QCoro task runs as soon as it is called, so the requests overlap and the awaits below
    // merely collect their results.
    auto archived = archivedHistoryOrEmpty(chats, partnerId, before.isEmpty());
    auto deleted = deletedIdsOrNone(chats, partnerId);

    const QList<ChatMessage> fromServer = co_await server;
    if (!_searchCurrent(token, this, search)) co_return;
    const QList<ChatMessage> decrypted = co_await decryptMessages(fromServer);
    if (!_searchCurrent(token, this, search)) co_return;
    // The server's copy replaces the held one, unless keepsHeld() objects, and unknown ids go to
    // the end. Held [A, B] with server [B2, C] becomes [A, B2, C], with C entered at position 2.
    for (const ChatMessage &message : decrypted) {
        if (const auto at = position.find(message.id); at != position.end()) {
            if (!keepsHeld(indexed[*at], message)) indexed[*at] = message;
        } else {
            position.insert(message.id, indexed.size());
            indexed.append(message);
        }
    }

    const QList<ChatMessage> fromArchive = co_await archived;
    if (!_searchCurrent(token, this, search)) co_return;
    for (const ChatMessage &message : fromArchive) {
        if (const auto at = position.find(message.id); at != position.end()) {
            const ChatMessage &held = indexed[*at];
            // The archive ranks below the other sources: it fills in for a placeholder but never
            // overrides readable content.
            if (ChatMarkers::isPlaceholder(held.content) && !ChatMarkers::isPlaceholder(message.content))
                indexed[*at] = message;
        } else {
            position.insert(message.id, indexed.size());
            indexed.append(message);
        }
    }

    const QSet<QString> deletedIds = co_await deleted;
    if (!_searchCurrent(token, this, search)) co_return;
    if (!deletedIds.isEmpty()) {
        // Runs after both merges so that it covers their messages too. The removal shifts the
        // indices, so `position` must not be used from here on.
        indexed.removeIf([&](const ChatMessage &message) { return deletedIds.contains(message.id); });
        co_await chats->pruneDeletedLocally(partnerId, deletedIds);
        if (!_searchCurrent(token, this, search)) co_return;
    }

    // Frames and sends that came in during the load stay.
    QList<ChatMessage> merged = mergeLoadedHistory(before, indexed, messages());
    // Removed a second time because messages() was filled from the stored copy before the deleted
    // ids were known, and the merge may bring those back.
    merged.removeIf([&](const ChatMessage &message) { return deletedIds.contains(message.id); });
    setMessages(merged);
    chats->updateChatHistoryCache(partnerId, messages());
    showFirstPage();
    notifyListeners();
}

// ---- Channels and presence ----

void RouletteController::subscribeToChannels() { subscribeStandardChannels(); }

void RouletteController::_watchPresence(const QString &identityId) {
    _unwatchPresence();
    // Without a presence service the partner simply counts as offline with no last-seen time.
    if (isDisposed() || !_presenceService) return;
    _watchedPresenceId = identityId;
    _partnerOnline = false;
    _partnerLastSeen.reset();
    _presenceStream = _presenceService->watch(identityId);
    // The connection has no context object, so Qt does not cut it when the controller goes; the
    // token check keeps a late signal from touching members.
    _presenceConnection = QObject::connect(_presenceStream.get(), &PresenceStream::changed,
                                           [token = lifetimeToken(), this](const PresenceStatus &status) {
                                               if (!stillLive(token)) return;
                                               _partnerOnline = status.online;
                                               _partnerLastSeen = status.lastSeen;
                                               notifyListeners();
                                           });
}

void RouletteController::_unwatchPresence() {
    if (_presenceConnection) QObject::disconnect(*_presenceConnection);
    _presenceConnection.reset();
    _presenceStream.reset();
    // The id is the one given to watch(), kept for this call. It is cleared next, so each watch is
    // released once.
    if (_watchedPresenceId && _presenceService) _presenceService->unwatch(*_watchedPresenceId);
    _watchedPresenceId.reset();
    _partnerOnline = false;
    _partnerLastSeen.reset();
}

} // namespace cv::chat
