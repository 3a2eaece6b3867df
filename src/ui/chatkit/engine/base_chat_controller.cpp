// State, channels and lifecycle of the base chat controller. Sending is in
// chat_sending.cpp, incoming changes in chat_incoming.cpp.

#include "ui/chatkit/engine/base_chat_controller.h"

#include <QCoreApplication>
#include <algorithm>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "ui/chatkit/engine/history_merge.h"
#include "util/async.h"
#include "util/chat_frame_dispatch.h"
#include "util/pending_saves.h"

namespace cv::chat {

namespace {
// Keeps one conversation in step with the live connection. connectWebSocket() opens the
// connection, lets the subclass subscribe its queues and attaches the conversation's sends; frames
// then pass through subscribeTo(), which parses them, to a receive method that changes state and
// notifies. The partner is looked up through partnerIdentityId() at each use, so
// resetPartnerState() has to run while the old partner is still the current one. History saves are
// queued for a later turn of the event loop and read the messages only then. dispose() ends it
// all, pending save first.
const QString kMessagesQueue = QStringLiteral("/user/queue/messages");
const QString kReadQueue = QStringLiteral("/user/queue/read");
const QString kTypingQueue = QStringLiteral("/user/queue/typing");
const QString kLikeQueue = QStringLiteral("/user/queue/like");

} // namespace

// ---- SignalCounter ----

void SignalCounter::raise() {
    // The value is read again for each call. If a listener raises the signal from 0 to 1 and then
    // once more, the listeners after it in the outer round receive 2, not 1.
    ++_value;
    // The copy lets a listener add or remove listeners without invalidating the loop. One removed
    // during the round is still called in it; one added is first called by the next raise.
    const auto listeners = _listeners;
    for (const auto &[id, listener] : listeners)
        listener(_value);
}

SafeController::ListenerId SignalCounter::addListener(std::function<void(int)> listener) {
    // Ids only count up and are not reused, so a late removeListener() with an old id cannot hit a
    // newer listener.
    const SafeController::ListenerId id = _nextId++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void SignalCounter::removeListener(SafeController::ListenerId id) {
    std::erase_if(_listeners, [id](const auto &entry) { return entry.first == id; });
}

// ---- Construction and lifecycle ----

BaseChatController::BaseChatController(ChatServices services) : _services(std::move(services)) {
    // A PendingSends that was passed in is kept, which lets several chats share the sends in
    // flight. The device id callback copies _services before pendingSends is assigned, so the copy
    // holds no pointer back to the object that owns the callback; copying it afterwards would make
    // an ownership cycle.
    if (!_services.pendingSends)
        _services.pendingSends = std::make_shared<PendingSends>(_services.live, _services.chats,
                                                                [services = _services] { return services.deviceId(); });
    // The save queued for the next turn must not wait for a turn that never comes.
    PendingSaves::instance().atQuit(lifetimeToken(), [this] { _flushSave(); });
}

BaseChatController::~BaseChatController() {
    // A subclass that was never disposed still lets go of the connection.
    if (!isDisposed()) BaseChatController::dispose();
}

std::optional<QString> BaseChatController::myUserUuid() const {
    if (!_services.identity) return std::nullopt;
    const auto &identity = _services.identity->cachedIdentity();
    // An empty uuid counts as unknown, so callers only need to test the optional.
    if (!identity || !identity->userUuid || identity->userUuid->isEmpty()) return std::nullopt;
    return identity->userUuid;
}

// May be called again, for example after a partner change: subscriptions and the sends attachment
// are replaced, while the two connection watches are made once and kept.
void BaseChatController::connectWebSocket() {
    if (isDisposed()) return;
    runLogged(_services.live->connect(), QStringLiteral("WS connect"));
    // Has to come before subscribeToChannels(): new subscriptions go into the same list and would
    // be dropped with the old ones.
    _unsubscribeAll();
    try {
        subscribeToChannels();
    } catch (const std::exception &error) {
        // Subscriptions made before the error stay in the list, and the connection watches below
        // are still set up.
        Logger::error(QStringLiteral("STOMP subscribe error"), QString::fromUtf8(error.what()));
    }
    _attachSends();
    // The watch reports changes only, so the present state is read here.
    _isConnected = _services.live->isConnected();
    _isReconnecting = false;
    // A second connect would run the handler twice per change. The connection has no context
    // object that would end it with the controller, so the lambda tests the token before it
    // touches this.
    if (!_connectionWatch) {
        _connectionWatch = QObject::connect(_services.live->connectionFlag(), &ConnectionFlag::changed,
                                            [token = lifetimeToken(), this](bool connected) {
                                                if (token.alive()) _onConnectionChanged(connected);
                                            });
    }
    if (!_sessionWatch) {
        _sessionWatch =
            QObject::connect(_services.live->sessionStarts(), &SessionStarts::started, [token = lifetimeToken(), this] {
                if (token.alive() && !isDisposed()) onSessionStarted();
            });
    }
    notifyListeners();
}

void BaseChatController::_onConnectionChanged(bool connected) {
    try {
        // Compared before _isConnected is overwritten. Only a step from offline to online counts,
        // so a repeated "connected" does not call onReconnected() again.
        const bool cameBack = connected && !_isConnected;
        _isConnected = connected;
        // Either change ends the running delay, so short losses show no banner. Lost at 0 ms and
        // back at 1500 ms shows nothing; lost again at 1600 ms, the banner is due at 3600 ms, not
        // 2000 ms.
        Clock::instance().cancel(_reconnectTimer);
        _reconnectTimer = 0;
        if (connected) {
            _isReconnecting = false;
        } else {
            _reconnectTimer = Clock::instance().schedule(kReconnectBannerDelayMs, guarded([this] {
                                                             _reconnectTimer = 0;
                                                             if (_isConnected || _isReconnecting) return;
                                                             _isReconnecting = true;
                                                             notifyListeners();
                                                         }));
        }
        // Called after the flags are set, so an override of onReconnected() already sees
        // isConnected() as true.
        if (cameBack) onReconnected();
        notifyListeners();
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("Connection change handling failed"), QString::fromUtf8(error.what()));
    }
}

// Read receipts are not queued while offline, so one due during the outage is made up for here.
void BaseChatController::onReconnected() { sendReadReceipt(); }

void BaseChatController::_stopConnectionWatch() {
    if (_connectionWatch) QObject::disconnect(*_connectionWatch);
    _connectionWatch.reset();
    if (_sessionWatch) QObject::disconnect(*_sessionWatch);
    _sessionWatch.reset();
}

void BaseChatController::_unsubscribeAll() {
    // The list is emptied before the callbacks run, so a callback that leads back here finds
    // nothing to call twice.
    auto subscriptions = std::move(_subscriptions);
    _subscriptions.clear();
    for (const auto &unsubscribe : subscriptions)
        if (unsubscribe) unsubscribe();
}

void BaseChatController::dispose() {
    if (isDisposed()) return;
    // Must precede SafeController::dispose(): _flushSave() drops the save of a chat that is
    // already disposed.
    if (_savePending) _flushSave();
    _stopConnectionWatch();
    _unsubscribeAll();
    _detachSends();
    Clock::instance().cancel(_typingTimer);
    Clock::instance().cancel(_reconnectTimer);
    _typingTimer = 0;
    _reconnectTimer = 0;
    _matchSignal.dispose();
    SafeController::dispose();
}

// ---- Paging ----

QList<ChatMessage> BaseChatController::visibleMessages() const {
    const QList<ChatMessage> &all = pagedMessages();
    // The count may exceed what is held, as with 5 messages and a first page of 20, and first()
    // must not be asked for more than the list has.
    return all.first(std::min(_visibleCount, all.size()));
}

bool BaseChatController::canLoadMore() const {
    return !isDisposed() && partnerIdentityId().has_value() && _visibleCount < pagedMessages().size();
}

void BaseChatController::loadMore() {
    if (!canLoadMore()) return;
    // With 45 messages the count goes 20, 40, 45; the cap makes canLoadMore() false from then on.
    _visibleCount = std::min(_visibleCount + kPageSize, pagedMessages().size());
    notifyListeners();
}

void BaseChatController::resetPartnerState() {
    if (_savePending) _flushSave();
    // The STOP goes to whoever is the partner when _sendTyping() runs, hence now and not by the
    // timer. The like flags, the visible count and the messages are untouched here;
    // setLikeStatus() and showFirstPage() change the first two.
    if (_isTyping) _sendTyping(false);
    _unsubscribeAll();
    Clock::instance().cancel(_typingTimer);
    _typingTimer = 0;
    _isTyping = false;
    _isPartnerTyping = false;
    // The old partner's sends stay that conversation's; their echoes replace nothing here.
    _detachSends();
}

QString BaseChatController::_sendKey() const {
    return PendingSends::keyOf(myId(), partnerIdentityId().value_or(QString()));
}

PendingSends::Conversation &BaseChatController::_sends() const { return _services.pendingSends->of(_sendKey()); }

void BaseChatController::_attachSends() {
    // Leaves at most one attachment, and none when there is no partner.
    _detachSends();
    if (!partnerIdentityId()) return;
    _sendsAttachment = _services.pendingSends->attach(
        _sendKey(), lifetimeToken(), [this](const QString &temporaryId) { _onSendDropped(temporaryId); });
}

void BaseChatController::_detachSends() {
    // Zero means not attached. The id is cleared as it is handed over, so a second call does
    // nothing.
    if (_sendsAttachment) _services.pendingSends->detach(std::exchange(_sendsAttachment, 0));
}

// ---- Subscriptions ----

void BaseChatController::subscribeTo(const QString &destination, std::function<void(const Json &)> handler) {
    auto listener = [token = lifetimeToken(), destination, handler = std::move(handler)](const StompFrame &frame) {
        // The token is tested first because the handler usually captures the controller, which may
        // be gone when a frame arrives.
        if (!stillLive(token) || frame.body.isEmpty()) return;
        const std::optional<Json> body = tryParseJson(frame.body);
        if (!body || !body->is_object()) {
            Logger::debug(QStringLiteral("Chat frame on %1 ignored: not a JSON object").arg(destination));
            return;
        }
        try {
            handler(*body);
        } catch (const std::exception &error) {
            Logger::error(QStringLiteral("Chat frame on %1 failed").arg(destination), QString::fromUtf8(error.what()));
        } catch (...) {
            Logger::error(QStringLiteral("Chat frame on %1 failed").arg(destination));
        }
    };
    _subscriptions.push_back(_services.live->subscribe(destination, std::move(listener), partnerIdentityId()));
}

void BaseChatController::subscribeStandardChannels() {
    subscribeTo(kMessagesQueue, [this](const Json &frame) { receiveMessagesFrame(frame); });
    subscribeTo(kReadQueue, [this](const Json &frame) { receiveReadFrame(frame); });
    subscribeTo(kTypingQueue, [this](const Json &frame) { receiveTypingFrame(frame); });
    subscribeTo(kLikeQueue, [this](const Json &frame) { receiveLikeFrame(frame); });
    // Sent once the channels are subscribed, so opening the chat reports the partner's messages as
    // read; without a partner nothing goes out.
    sendReadReceipt();
}

void BaseChatController::runLogged(QCoro::Task<void> &&task, const QString &what) {
    startDetached(std::move(task), what);
}

void BaseChatController::receiveMessagesFrame(const Json &frame) {
    if (isDisposed() || !frame.is_object()) return;
    static const QSet<QString> handled = {QStringLiteral("EDIT"), QStringLiteral("DELETE"),
                                          QStringLiteral("REACTION_UPDATE"), QStringLiteral("READ_SELF")};
    const auto type = json::optionalString(frame, "type");
    // A frame without a type passes this test and goes on to the dispatch, as do the four types
    // listed.
    if (type && !handled.contains(*type)) {
        Logger::debug(QStringLiteral("Chat frame of type %1 ignored").arg(*type));
        return;
    }
    try {
        ChatFrameHandlers handlers;
        // Edit, delete and new-message handlers are coroutines that take the frame by value, so
        // their copy outlives this call. Their later errors are logged by runLogged(), not by the
        // catch below, which covers the reaction and read handlers that run at once.
        handlers.onEdit = [this](const Json &f) { runLogged(handleEditFrame(f), QStringLiteral("Chat edit frame")); };
        handlers.onDelete = [this](const Json &f) {
            runLogged(handleDeleteFrame(f), QStringLiteral("Chat delete frame"));
        };
        handlers.onReaction = [this](const Json &f) { handleReactionUpdate(f); };
        handlers.onReadSelf = [this](const Json &f) { handleReadSelf(f); };
        dispatchChatFrame(
            frame, [this](const Json &f) { runLogged(handleMessageFrame(f), QStringLiteral("Chat message frame")); },
            handlers);
    } catch (const std::exception &error) {
        Logger::error(QStringLiteral("Chat frame failed"), QString::fromUtf8(error.what()));
    }
}

void BaseChatController::receiveReadFrame(const Json &frame) {
    const auto partnerId = partnerIdentityId();
    if (isDisposed() || !partnerId || json::string(frame, "status") != QLatin1String("READ")) return;
    // Only the partner's reading marks my messages as read.
    if (json::idText(frame, "reader_id") != partnerId) return;
    const QString me = myId();
    const bool changed =
        markReadWhere([](const ChatMessage &m) { return m.copyWith({.isRead = true}); },
                      [&me](const ChatMessage &m) { return m.senderId == me && !m.isRead && !m.isSafespace; });
    // A repeated receipt finds no unread message of mine and so causes neither a save nor a
    // repaint.
    if (!changed) return;
    persistConversation();
    notifyListeners();
}

void BaseChatController::receiveTypingFrame(const Json &frame) {
    const auto partnerId = partnerIdentityId();
    if (isDisposed() || !partnerId || json::idText(frame, "sender_id") != partnerId) return;
    // Any content other than START ends the indicator.
    _isPartnerTyping = json::string(frame, "content") == QLatin1String("START");
    notifyListeners();
}

void BaseChatController::receiveLikeFrame(const Json &frame) {
    const auto partnerId = partnerIdentityId();
    if (isDisposed() || !partnerId || json::idText(frame, "sender_id") != partnerId) return;
    // Taken before the flag changes. With my like set, the first LIKE makes it mutual and raises
    // the signal; a repeated LIKE finds it mutual already and does not.
    const bool wasMutual = _likedByMe && _likedByPartner;
    _likedByPartner = json::string(frame, "content") == QLatin1String("LIKE");
    signalIfNewMatch(wasMutual);
    notifyListeners();
}

// ---- Typing, read receipts, likes ----

void BaseChatController::_sendFrame(const Json &frame, bool queueIfOffline, WebSocketService::DropHandler onDropped) {
    // To the partner the frame was built for: the partner may have changed
    // while its encryption was awaited.
    const auto recipient = json::optionalString(frame, "recipient_id");
    if (!recipient || recipient->isEmpty()) return;
    _services.live->send(AppConfig::wsRouletteChat(*recipient), QString::fromUtf8(dumpJson(frame)), queueIfOffline,
                         std::move(onDropped));
}

void BaseChatController::sendReadReceipt() {
    // Not queued when offline; onReconnected() sends a fresh one.
    if (const auto partnerId = partnerIdentityId()) _sendFrame(frames::read(*partnerId), false);
}

void BaseChatController::_sendTyping(bool start) {
    if (const auto partnerId = partnerIdentityId()) _sendFrame(frames::typing(*partnerId, start), false);
}

void BaseChatController::handleTyping(const QString &text) {
    if (isDisposed()) return;
    // Clearing the field starts no burst, but it does restart the idle delay of a running one.
    if (!text.isEmpty() && !_isTyping) {
        _isTyping = true;
        _sendTyping(true);
    }
    // Each change moves the STOP back. Changes at 0, 500 and 1200 ms send START at 0 and STOP at
    // 3200 ms.
    Clock::instance().cancel(_typingTimer);
    _typingTimer = Clock::instance().schedule(kTypingIdleMs, guarded([this] {
                                                  _typingTimer = 0;
                                                  if (!_isTyping) return;
                                                  _sendTyping(false);
                                                  _isTyping = false;
                                              }));
}

void BaseChatController::toggleLike() {
    const auto partnerId = partnerIdentityId();
    if (isDisposed() || !partnerId) return;
    const bool wasMutual = _likedByMe && _likedByPartner;
    // Flipped before the frame is built, because the frame carries the new state.
    _likedByMe = !_likedByMe;
    _sendFrame(frames::like(*partnerId, _likedByMe), false);
    signalIfNewMatch(wasMutual);
    notifyListeners();
}

void BaseChatController::signalIfNewMatch(bool wasMutualBefore) {
    if (!wasMutualBefore && _likedByMe && _likedByPartner) _matchSignal.raise();
}

void BaseChatController::setLikeStatus(bool likedByMe, bool likedByPartner) {
    // Sets a known status without raising the match signal, so a like that was already mutual is
    // not announced as new.
    _likedByMe = likedByMe;
    _likedByPartner = likedByPartner;
    notifyListeners();
}

// ---- Saving ----

void BaseChatController::persistConversation() {
    // The flag makes many changes in one turn cost one save. The queued call reads messages() when
    // it runs, so it includes changes made after this request.
    if (_savePending) return;
    _savePending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), guarded([this] { _flushSave(); }), Qt::QueuedConnection);
}

void BaseChatController::_flushSave() {
    if (!_savePending) return;
    // Cleared before saving, so a change made from here on queues its own save. After an early
    // flush by dispose() or resetPartnerState(), the call still queued finds the flag down and
    // does nothing.
    _savePending = false;
    // dispose() saves what is pending; a later save of a closed chat would
    // overwrite what a newer chat with the same partner stored since.
    if (isDisposed()) return;
    if (const auto partnerId = partnerIdentityId()) _services.chats->updateChatHistoryCache(*partnerId, messages());
}

void BaseChatController::_requestReadReceipt() {
    if (_readReceiptPending) return;
    // Ten messages arriving in one turn lead to a single READ frame.
    _readReceiptPending = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), guarded([this] {
                                  _readReceiptPending = false;
                                  if (!isDisposed()) sendReadReceipt();
                              }),
                              Qt::QueuedConnection);
}

void BaseChatController::persistChanged(const ChatMessage &message) {
    // Written per message and at once, unlike the coalesced save of persistConversation().
    if (const auto partnerId = partnerIdentityId())
        PendingSaves::instance().track(_services.chats->updateArchivedMessage(*partnerId, message),
                                       QStringLiteral("Archive update of a changed message"));
}

// ---- Helpers ----

QList<ChatMessage> BaseChatController::failInterruptedSends(QList<ChatMessage> messages) {
    // Looked for read-only first: writing would copy a shared list of
    // thousands of messages even when none was being sent.
    const auto sending = [](const ChatMessage &message) { return message.sendStatus == SendStatus::sending; };
    if (std::none_of(messages.cbegin(), messages.cend(), sending)) return messages;
    for (ChatMessage &message : messages)
        if (sending(message)) message.sendStatus = SendStatus::failed;
    return messages;
}

QList<ChatMessage> BaseChatController::failSendsNotInFlight(QList<ChatMessage> messages) const {
    // The key names the current partner's conversation, so the list passed in must belong to that
    // partner; otherwise its running sends would be taken for interrupted ones.
    const QString key = _sendKey();
    const auto interrupted = [&](const ChatMessage &message) {
        return message.sendStatus == SendStatus::sending && !_services.pendingSends->inFlight(key, message.id);
    };
    if (std::none_of(messages.cbegin(), messages.cend(), interrupted)) return messages;
    for (ChatMessage &message : messages)
        if (interrupted(message)) message.sendStatus = SendStatus::failed;
    return messages;
}

void BaseChatController::sortNewestFirst(QList<ChatMessage> &messages) { orderNewestFirst(messages); }

bool BaseChatController::acceptsMessage(const ChatMessage &message) const {
    const auto partnerId = partnerIdentityId();
    // The recipient is tested too, so that copies of my own messages to the partner are accepted.
    // Without a partner nothing is.
    return partnerId && (message.senderId == *partnerId || message.recipientId == *partnerId);
}

} // namespace cv::chat
