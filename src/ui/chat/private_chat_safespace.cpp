// The private chat's Safespace side: the pair's match, its conversation on
// "/user/queue/safespace" and the sends to "/app/safespace/<partner uuid>",
// through the shared SafespaceConversation. Every store write goes through
// the inbox's history writer, which runs the writes of one conversation one
// after another and keeps tombstones.

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "data/services/crypto/encryption_service.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/chat/private_chat_controller.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "util/async.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {

const QString kPrefix = QStringLiteral("safespace_");
const QString kText = QStringLiteral("TEXT");
const QString kVoice = QStringLiteral("VOICE");

// Takes either form: "safespace_42" gives "42", while "42" or a roulette id comes back as it is.
QString rawId(const QString &id) { return id.startsWith(kPrefix) ? id.mid(kPrefix.size()) : id; }

bool hasRealContent(const SafeSpaceMessage &message) {
    return !message.content.isEmpty() && !ChatMarkers::isPlaceholder(message.content);
}

// Nothing is shown or sent once the pair has unmatched.
SendResult endedMatch() { return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This match has ended")}; }

// A handed Safespace message goes by its id as shown.
SendResult shownAs(SendResult result) {
    // The engine is given ids without the prefix. It is put back here so that the caller can pass
    // the id to editMessage() or sendReaction(), which choose the conversation by it. A result
    // that was not handed over passes unchanged.
    if (result.handed()) result.messageId = kPrefix + result.messageId;
    return result;
}

// The Safespace list as the conversation engine changes it; a message put in
// front keeps the oldest shown one in view.
class SafespaceList final : public SafespaceMessageList {
public:
    // Holds a reference, not a copy, so the engine and the controller work on the same list. The
    // list object must outlive this adapter; the controller declares it before the engine, so it
    // is destroyed after it.
    SafespaceList(QList<SafeSpaceMessage> &list, std::function<void()> putInFront)
        : _list(list), _putInFront(std::move(putInFront)) {}
    int count() const override { return int(_list.size()); }
    const SafeSpaceMessage &at(int index) const override { return _list[index]; }
    // Gives -1 for an unknown id. An index holds only until the list changes, as prepend() shifts
    // each message by one.
    int indexOf(const QString &id) const override {
        for (int i = 0; i < _list.size(); ++i)
            if (_list[i].id == id) return i;
        return -1;
    }
    void replaceAt(int index, SafeSpaceMessage message) override { _list[index] = std::move(message); }
    void removeAt(int index) override { _list.removeAt(index); }
    void prepend(SafeSpaceMessage message) override {
        _list.prepend(std::move(message));
        _putInFront();
    }

private:
    QList<SafeSpaceMessage> &_list;
    std::function<void()> _putInFront;
};

} // namespace

QString PrivateChatController::safespaceListenerOwner(const QString &partnerUuid) {
    return QStringLiteral("private-chat:") + partnerUuid;
}

bool PrivateChatController::isSafespaceId(const QString &id) { return id.startsWith(kPrefix); }

bool PrivateChatController::_safespaceReady() const {
    // While there is no match yet, false sends a message through the base class's chat. After an
    // unmatch it is false too, so the send methods test _unmatched first and do not fall back to
    // roulette.
    return _match.has_value() && !_unmatched && _safespaceInbox != nullptr;
}

void PrivateChatController::_setMatch(const Match &match) {
    _match = match;
    // The engine is built once, with the first match's partner uuid, and stays after an unmatch. A
    // later call only refreshes the match, since replacing the engine would pull it from under
    // sends still in flight.
    if (_safespaceConversation) return;
    SafespaceConversationHooks hooks;
    hooks.changed = [this] { _safespaceChanged(); };
    // A function rather than a value, so the engine can see an unmatch that comes while it is
    // waiting.
    hooks.ended = [this] { return _unmatched; };
    hooks.store = [this](const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds) {
        _storeSafespace(messages, removedIds);
    };
    hooks.partnerMessage = [this] { sendReadReceipt(); };
    hooks.unmatched = [this] { _handleUnmatch(); };
    // A message this side already holds is not taken again.
    SafespaceConversationOptions options{_logPrefix(), SafespaceConversationOptions::Repeat::Drop};
    _safespaceConversation = std::make_unique<SafespaceConversation>(
        match.partnerUuid, SafespaceConversationServices{services(), _safespaceInbox->sharedHistory()},
        std::make_unique<SafespaceList>(_safespace, [this] { keepOldestShown(); }), std::move(hooks), lifetimeToken(),
        std::move(options));
}

QList<ChatMessage> PrivateChatController::safespaceMessages() const {
    QList<ChatMessage> out;
    out.reserve(_safespace.size());
    const QString partnerId = _partner.id.value_or(QString());
    // Empty messages and placeholders are left out, except those deleted for everyone, which are
    // shown even without content. The filter keeps the order, so the result stays newest first.
    for (const SafeSpaceMessage &message : _safespace)
        if (message.deletedForAll || hasRealContent(message)) out.append(message.toChatMessage(myId(), partnerId));
    return out;
}

void PrivateChatController::_safespaceChanged() {
    _combinedCache.reset();
    notifyListeners();
}

void PrivateChatController::_storeSafespace(const QList<SafeSpaceMessage> &messages, const QSet<QString> &removedIds) {
    // After an unmatch the inbox purged the conversation: never written again.
    if (!_safespaceReady()) return;
    startDetached(_safespaceInbox->history().merge(_match->partnerUuid, messages, removedIds),
                  _logPrefix() + QStringLiteral("Safespace store"));
}

// ---- Match and history ----

QCoro::Task<void> PrivateChatController::_activateSafespace() {
    const LifetimeToken token = lifetimeToken();
    const auto uuid = partnerUserUuid();
    if (_match || _activatingSafespace || !uuid || !_safespaceService || !_safespaceInbox) co_return;
    _activatingSafespace = true;
    // Clears the flag on each of the several ways out. The token is asked first, because the
    // coroutine can end after the controller is gone.
    struct Reset {
        PrivateChatController *self;
        LifetimeToken token;
        ~Reset() {
            if (token.alive()) self->_activatingSafespace = false;
        }
    } reset{this, token};
    // A match the server does not list yet gets further tries: one at once, then one after each
    // wait of 500, 1200 and 2000 ms, so 3.7 s of waiting at most besides the requests. If no try
    // finds the partner, the lookup ends without a change.
    for (const qint64 wait : {0, 500, 1200, 2000}) {
        if (wait > 0) co_await delay(wait);
        if (!stillLive(token) || _match || _unmatched) co_return;
        const QList<Match> matches = co_await _safespaceService->getMatches();
        if (!stillLive(token) || _unmatched) co_return;
        for (const Match &match : matches) {
            if (match.partnerUuid != *uuid) continue;
            _setMatch(match);
            _listenSafespace();
            co_await _loadSafespaceHistory();
            if (!stillLive(token) || _unmatched) co_return;
            sendReadReceipt();
            notifyListeners();
            co_return;
        }
    }
}

QCoro::Task<void> PrivateChatController::_loadSafespaceHistory() {
    const LifetimeToken token = lifetimeToken();
    const auto uuid = partnerUserUuid();
    if (!uuid || !_safespaceService || !_safespaceInbox || _unmatched) co_return;
    QList<Match> matches;
    if (const auto &cached = _safespaceService->cachedMatches(); cached)
        matches = *cached;
    else
        matches = co_await _safespaceService->getMatches();
    // An unmatch while a load waits ends the load: nothing is shown or stored again.
    if (!stillLive(token) || _unmatched) co_return;
    const auto found = std::find_if(matches.begin(), matches.end(),
                                    [&uuid](const Match &match) { return match.partnerUuid == *uuid; });
    // A chat without a match ends here, and so does one whose cached list is older than the match.
    // A match made while the chat is open is found by _activateSafespace(), which asks the service
    // for the matches itself.
    if (found == matches.end()) co_return;
    // Makes the engine that the decryption below needs. If the match is already set, the engine
    // exists too, because _setMatch() provides both.
    if (!_match) _setMatch(*found);
    std::shared_ptr<SafespaceHistory> history = _safespaceInbox->sharedHistory();

    QList<SafeSpaceMessage> stored = co_await history->load(*uuid);
    if (!stillLive(token) || _unmatched) co_return;
    const SafespaceLocalState local = co_await history->localState(*uuid);
    if (!stillLive(token) || _unmatched) co_return;
    QHash<QString, SafeSpaceMessage> byId;
    for (const SafeSpaceMessage &message : stored)
        byId.insert(message.id, message);
    if (!stored.isEmpty()) {
        _safespace = stored;
        _safespaceChanged();
    }

    // From what reached this device on, without what was taken out here.
    const QList<SafeSpaceMessage> fetched =
        co_await _safespaceService->getMessages(*uuid, SafespaceHistory::fetchSince(local, stored), deviceId());
    if (!stillLive(token) || _unmatched) co_return;
    QList<SafeSpaceMessage> fresh;
    for (const SafeSpaceMessage &message : fetched) {
        // What was removed on this device stays away even if the server still returns it, and is
        // skipped before any decryption.
        if (local.removedIds.contains(message.id)) continue;
        SafeSpaceMessage decrypted = co_await _safespaceConversation->decrypt(message);
        if (!stillLive(token) || _unmatched) co_return;
        // A message that could not be read enters neither the list nor the store, so a readable
        // stored copy with the same id stays as it is.
        if (!hasRealContent(decrypted) && !decrypted.deletedForAll) continue;
        // A known id is reconciled with the stored copy rather than overwritten, and the
        // reconciled copy is the one that goes to the store, so list and store agree.
        const auto known = byId.constFind(decrypted.id);
        byId.insert(decrypted.id,
                    known == byId.constEnd() ? decrypted : SafespaceHistory::reconcile(*known, decrypted));
        fresh.append(byId.value(decrypted.id));
    }
    // Frames that arrived during the load stay.
    for (const SafeSpaceMessage &message : std::as_const(_safespace))
        if (!byId.contains(message.id)) byId.insert(message.id, message);
    // QHash::values() comes in no defined order, so the list has to be sorted before it is shown.
    QList<SafeSpaceMessage> merged = byId.values();
    SafespaceHistory::sortNewestFirst(merged);
    _safespace = merged;
    _safespaceChanged();
    // Tombstones stay in the store (the writer's one rule).
    if (!fresh.isEmpty()) _storeSafespace(fresh);
}

void PrivateChatController::_listenSafespace() {
    // Both the start of the chat and the match lookup get here. A second listen() would overwrite
    // the handle needed to unsubscribe the first. After an unmatch the match is empty, so the chat
    // does not subscribe again.
    if (!_match || _safespaceUnsubscribe) return;
    _safespaceUnsubscribe = _safespaceConversation->listen(
        safespaceListenerOwner(_match->partnerUuid), [this](const Json &frame) { receiveSafespaceFrame(frame); },
        _logPrefix() + QStringLiteral("Safespace frame decode failed"));
}

// ---- Frames ----

void PrivateChatController::receiveSafespaceFrame(const Json &frame) {
    if (isDisposed() || !_match || _unmatched) return;
    _safespaceConversation->receive(frame);
}

// The flag tells waiting loads and sends that the match is over, and nothing sets it back, so this
// side stays ended for the controller's life. Listeners are told last, when the list is already
// empty.
void PrivateChatController::_handleUnmatch() {
    // The inbox purges the conversation; this side stops sending and writing.
    _unmatched = true;
    _match.reset();
    _safespace.clear();
    // The handle is emptied before it is called, so dispose() finds none later and does not
    // unsubscribe twice.
    if (_safespaceUnsubscribe) std::exchange(_safespaceUnsubscribe, nullptr)();
    _safespaceChanged();
}

// ---- Sending ----

SafespaceReply PrivateChatController::_safespaceReply(const QString &type) const {
    if (!replyingTo()) return {};
    // The frame names the server's id; a voice message carries no quote.
    return {rawId(replyingTo()->id), type != kVoice ? replyingTo() : std::nullopt};
}

QCoro::Task<SendResult> PrivateChatController::_sendSafespaceMedia(QByteArray bytes, QString uploadName, bool isOneTime,
                                                                   QString type) {
    const std::optional<QString> device = deviceId();
    // Checked before the reply is taken, so a refused send leaves the quote in the composer.
    if (!device) co_return SendResult{SendOutcome::NotSent, {}, QStringLiteral("This device has no id yet")};
    const SafeSpaceMessage first =
        _safespaceConversation->optimistic(type, QString(), isOneTime, std::nullopt, _safespaceReply(type));
    // Only now, since optimistic() had to be given the reply first.
    clearReply();
    // Shown as stamped when the send began, with the upload's address and key.
    const auto shown = [first](const MediaUpload &upload) {
        SafeSpaceMessage message = first;
        message.content = upload.url;
        message.fileKey = upload.fileKey;
        return message;
    };
    const QString failureLog =
        type == kVoice ? QStringLiteral("SafeSpace voice send failed") : QStringLiteral("SafeSpace image send failed");
    // The reply id is read from the optimistic message, because the composer's reply is already
    // cleared.
    co_return shownAs(co_await _safespaceConversation->sendMedia(*device, std::move(bytes), std::move(uploadName),
                                                                 isOneTime, type, first.replyToId, shown, failureLog));
}

// ---- Routed overrides ----

QCoro::Task<SendResult> PrivateChatController::sendMessage(QString text) {
    // This test must come first: after an unmatch _safespaceReady() is false as well, and the text
    // would go out through the base class's chat.
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendMessage(text);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return SendResult{};
    // Passed as a function, so the engine decides when the composer gives up its reply. The reply
    // is read before clearReply(), which would lose it.
    const auto takeComposer = [this] {
        const SafespaceReply reply = _safespaceReply(kText);
        clearReply();
        return reply;
    };
    const SafespaceTextFailure failure{
        QStringLiteral("SafeSpace text send failed"), QStringLiteral("Encryption failed, message not sent"), {}};
    co_return shownAs(co_await _safespaceConversation->sendText(trimmed, takeComposer, failure));
}

QCoro::Task<SendResult> PrivateChatController::sendImage(PickedFile file, bool isOneTime) {
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendImage(std::move(file), isOneTime);
    co_return co_await _sendSafespaceMedia(file.bytes, file.name, isOneTime, QStringLiteral("IMAGE"));
}

QCoro::Task<SendResult> PrivateChatController::sendVoice(QString filePath) {
    if (_unmatched) co_return endedMatch();
    if (!_safespaceReady()) co_return co_await BaseChatController::sendVoice(filePath);
    QFile file(filePath);
    // A recording that cannot be opened counts as not sent and carries the file error as its text.
    if (!file.open(QIODevice::ReadOnly)) co_return SendResult{SendOutcome::NotSent, {}, file.errorString()};
    const QByteArray bytes = file.readAll();
    co_return co_await _sendSafespaceMedia(bytes, QFileInfo(filePath).fileName(), false, kVoice);
}

QCoro::Task<bool> PrivateChatController::editMessage(QString messageId, QString newText) {
    // The id decides the route, not the match: roulette messages still go to the base class after
    // a match, while "safespace_7" after an unmatch gives false instead of falling back.
    if (!isSafespaceId(messageId)) co_return co_await BaseChatController::editMessage(messageId, newText);
    if (!_safespaceReady()) co_return false;
    co_return co_await _safespaceConversation->edit(
        rawId(messageId), newText.trimmed(), QStringLiteral("SafeSpace edit (private view) failed for ") + messageId);
}

void PrivateChatController::deleteForEveryone(const QString &messageId) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::deleteForEveryone(messageId);
        return;
    }
    // Without a live match the request is dropped. A local delete below needs only the engine, so
    // it still reaches it after an unmatch.
    if (_safespaceReady()) _safespaceConversation->deleteForEveryone(rawId(messageId));
}

void PrivateChatController::deleteMessageLocally(const QString &messageId) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::deleteMessageLocally(messageId);
        return;
    }
    // Without an engine there never was a Safespace message to delete.
    if (_safespaceConversation) _safespaceConversation->deleteLocally(rawId(messageId));
}

void PrivateChatController::sendReaction(const QString &messageId, const QString &emoji) {
    if (!isSafespaceId(messageId)) {
        BaseChatController::sendReaction(messageId, emoji);
        return;
    }
    if (_safespaceReady()) _safespaceConversation->sendReaction(rawId(messageId), emoji);
}

std::optional<ReplyPreview> PrivateChatController::resolveReplyPreview(const QString &messageId) const {
    // Roulette messages are searched first. Below, both forms of the id are compared, because a
    // reply names the server's id while the chat shows the prefixed one.
    if (auto found = BaseChatController::resolveReplyPreview(messageId)) return found;
    const QString partnerId = _partner.id.value_or(QString());
    for (const SafeSpaceMessage &message : _safespace)
        if (kPrefix + message.id == messageId || message.id == messageId)
            return previewFor(message.toChatMessage(myId(), partnerId));
    return std::nullopt;
}

void PrivateChatController::sendReadReceipt() {
    // With a live match the read mark goes to the Safespace service alone, and the base class's
    // receipt is not sent.
    if (!_safespaceReady()) {
        BaseChatController::sendReadReceipt();
        return;
    }
    if (_safespaceService)
        startDetached(_safespaceService->markRead(_match->partnerUuid), _logPrefix() + QStringLiteral("read mark"));
}

void PrivateChatController::signalIfNewMatch(bool wasMutualBefore) {
    BaseChatController::signalIfNewMatch(wasMutualBefore);
    // Starts a lookup only on the step to a mutual like: not mutual before, both likes set now. A
    // repeated signal with wasMutualBefore true, or a match already known, starts none.
    if (!wasMutualBefore && likedByMe() && likedByPartner() && !_match)
        startDetached(_activateSafespace(), _logPrefix() + QStringLiteral("match lookup"));
}

} // namespace cv::chat
