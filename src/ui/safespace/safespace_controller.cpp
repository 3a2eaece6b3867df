/*
 * Shows the cached matches first, then loads matches and likes and lays remembered previews over
 * the new list. Every load also starts two walks: one finds text for last messages that are still
 * locked, the other finds a roulette text for matches without a last message. Their results are
 * kept by message id and by partner for the controller's life, so a reload keeps them. Inbox and
 * presence changes only notify, while live frames go through a debounced reload. After a
 * suspension, coroutines check their lifetime token and isDisposed() before touching members.
 */
#include "ui/safespace/safespace_controller.h"

#include <QObject>
#include <algorithm>

#include "config/app_config.h"
#include "data/services/core/logger.h"
#include "data/services/identity/chat_list_service.h"
#include "data/services/identity/identity_service.h"
#include "data/services/presence/presence_service.h"
#include "data/services/presence/presence_stream.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "data/services/safespace/safe_space_service.h"
#include "ui/chatkit/engine/chat_frames.h"
#include "ui/safespace/safespace_history.h"
#include "ui/safespace/safespace_inbox_controller.h"
#include "util/async.h"
#include "util/chat_markers.h"

namespace cv::chat {

namespace {
const QString kText = QStringLiteral("TEXT");

// The encrypted flag decides first: content still marked encrypted is never used as a preview,
// even when it is not empty.
bool readable(const SafeSpaceMessage &message) {
    return !message.encrypted && ChatMarkers::isUsablePreview(message.content);
}
} // namespace

SafespaceController::SafespaceController(SafespaceListServices services) : _services(std::move(services)) {}

// Covers a controller destroyed without dispose(); after dispose() the timer and the unsubscribe
// function are already empty and nothing happens here.
SafespaceController::~SafespaceController() {
    if (_refreshTimer) Clock::instance().cancel(_refreshTimer);
    if (_safespaceUnsubscribe) std::exchange(_safespaceUnsubscribe, nullptr)();
}

std::shared_ptr<SafespaceController> SafespaceController::create(SafespaceListServices services) {
    return makeController<SafespaceController>(std::move(services));
}

void SafespaceController::start() {
    // With cached matches the list shows at once and loading ends here; without them _isLoading
    // stays true until the load below finishes.
    if (const auto &cached = _services.safespace->cachedMatches()) {
        _matches = _withRoulettePreviews(*cached);
        _isLoading = false;
    }
    _syncPresenceSubscriptions();
    startDetached(_resolvePreviews(), QStringLiteral("Safespace previews"));
    startDetached(_loadRoulettePreviews(), QStringLiteral("Safespace roulette previews"));
    _subscribeSafespace();
    // previewText reads the inbox's previews, so a change there can alter a row although no member
    // of this controller changed.
    _inboxConnection = QObject::connect(_services.inbox.get(), &SafespaceInboxController::changed,
                                        guarded([this] { notifyListeners(); }));
    startDetached(_load(true), QStringLiteral("Safespace load"));
}

QCoro::Task<void> SafespaceController::silentRefresh() { co_await _load(false); }

QCoro::Task<void> SafespaceController::_load(bool showLoading) {
    const LifetimeToken token = lifetimeToken();
    // Both tasks are created before either is awaited, so the two requests overlap. The members
    // are assigned only after both succeed: if one throws, the old matches and likes stay
    // together.
    QCoro::Task<QList<Match>> matchesTask = _services.safespace->getMatches();
    QCoro::Task<QList<IdentityLike>> likesTask = _services.identity->getLikes();
    const QList<Match> matches = co_await matchesTask;
    const QList<IdentityLike> likes = co_await likesTask;
    if (!token.alive() || isDisposed()) co_return;
    _matches = _withRoulettePreviews(matches);
    _likes = likes;
    if (showLoading) _isLoading = false;
    notifyListeners();
    _syncPresenceSubscriptions();
    startDetached(_resolvePreviews(), QStringLiteral("Safespace previews"));
    startDetached(_loadRoulettePreviews(), QStringLiteral("Safespace roulette previews"));
}

// A match's own last message wins over a remembered roulette text. The result is a new list, so
// passing _matches itself is fine.
QList<Match> SafespaceController::_withRoulettePreviews(const QList<Match> &matches) const {
    QList<Match> out;
    out.reserve(matches.size());
    for (const Match &match : matches) {
        const auto preview = _roulettePreviews.constFind(match.partnerUuid);
        if (!match.lastMessage && preview != _roulettePreviews.constEnd())
            out.append(match.copyWith({.lastMessage = *preview}));
        else
            out.append(match);
    }
    return out;
}

QCoro::Task<void> SafespaceController::_loadRoulettePreviews() {
    const LifetimeToken token = lifetimeToken();
    if (!_services.chats) co_return;
    // The walk runs over a copy because a reload can replace _matches while a history is loading.
    const QList<Match> snapshot = _matches;
    bool added = false;
    for (const Match &match : snapshot) {
        const QString identity = match.partnerIdentityUuid.value_or(QString());
        if (match.lastMessage || identity.isEmpty() || _rouletteChecked.contains(match.partnerUuid)) continue;
        // Marked before the await, so a walk started by an overlapping reload skips this partner.
        // The mark stays when nothing is found, which limits each partner to one lookup per
        // controller.
        _rouletteChecked.insert(match.partnerUuid);
        std::optional<QList<ChatMessage>> history = co_await _services.chats->loadPersistedHistory(identity);
        if (!token.alive() || isDisposed()) co_return;
        // The archive is asked only when the stored history is absent or empty, not when it merely
        // has no usable text.
        if (!history || history->isEmpty()) {
            history = co_await _services.chats->fetchArchivedHistory(identity);
            if (!token.alive() || isDisposed()) co_return;
        }
        std::optional<ChatMessage> newest;
        for (const ChatMessage &message : *history) {
            if (message.messageType != kText || !ChatMarkers::isUsablePreview(message.content)) continue;
            // The comparison is strict, so the first of equal timestamps stays: with 10, 30, 30,
            // 20 the first 30 is chosen.
            if (!newest || message.timestamp > newest->timestamp) newest = message;
        }
        if (!newest) continue;
        // The history is fetched by the partner's roulette identity, but the preview is filed
        // under the account uuid, the key _withRoulettePreviews searches by.
        _roulettePreviews.insert(match.partnerUuid,
                                 SafeSpaceMessage::fromRouletteChat(*newest, newest->senderId != identity));
        added = true;
    }
    if (!added) co_return;
    // Applied to the current list, not the snapshot, so matches that a reload brought during the
    // walk are kept.
    _matches = _withRoulettePreviews(_matches);
    notifyListeners();
}

QCoro::Task<void> SafespaceController::_resolvePreviews() {
    const LifetimeToken token = lifetimeToken();
    if (!_services.previews) co_return;
    const QList<Match> snapshot = _matches;
    // Results are gathered and published once at the end, so many locked rows cost one
    // notification.
    QHash<QString, QString> found;
    for (const Match &match : snapshot) {
        if (!match.lastMessage) continue;
        const SafeSpaceMessage &last = *match.lastMessage;
        if (last.messageType != kText || readable(last) || _resolvedPreviews.contains(last.id)) continue;
        // What previewText shows first needs no lookup, and one message is
        // looked up once per list: a refresh while a walk is still running,
        // or after a lookup found nothing, does not ask again (each lookup
        // reads the whole stored conversation and asks the archive).
        if (ChatMarkers::isUsablePreview(_services.inbox->previewById(last.id)) || _previewLookups.contains(last.id))
            continue;
        _previewLookups.insert(last.id);
        std::optional<QString> text;
        // One failed lookup is logged and the walk goes on to the next match; its id stays in
        // _previewLookups and is not tried again.
        try {
            text =
                co_await _services.previews->resolveById(SafespaceHistory::conversationKey(match.partnerUuid), last.id);
        } catch (...) {
            Logger::error(QStringLiteral("Safespace preview failed for ") + last.id, currentExceptionText());
        }
        if (!token.alive() || isDisposed()) co_return;
        if (text) found.insert(last.id, *text);
    }
    if (found.isEmpty()) co_return;
    _resolvedPreviews.insert(found);
    notifyListeners();
}

// Tries the message itself, then the inbox's preview, then what _resolvePreviews found. An
// encrypted text known to neither of these shows kLockedPreview.
QString SafespaceController::previewText(const SafeSpaceMessage &message) const {
    if (readable(message)) return message.content;
    if (const auto cached = _services.inbox->previewById(message.id); ChatMarkers::isUsablePreview(cached))
        return *cached;
    if (const auto resolved = _resolvedPreviews.constFind(message.id); resolved != _resolvedPreviews.constEnd())
        return *resolved;
    return kLockedPreview;
}

void SafespaceController::_syncPresenceSubscriptions() {
    if (!_services.presence) return;
    for (const Match &match : std::as_const(_matches)) {
        // Partners already watched are skipped, so every reload can call this without connecting
        // twice. The streams are held until dispose().
        if (_presenceSubs.contains(match.partnerUuid)) continue;
        std::shared_ptr<PresenceStream> stream = _services.presence->watchUser(match.partnerUuid);
        _presenceSubs.insert(match.partnerUuid, stream);
        const QString partner = match.partnerUuid;
        _presenceConnections.append(
            QObject::connect(stream.get(), &PresenceStream::changed, guarded([this, partner](const PresenceStatus &s) {
                                 if (isDisposed()) return;
                                 _onlineStatus.insert(partner, s.online);
                                 notifyListeners();
                             })));
    }
}

bool SafespaceController::isPartnerOnline(const Match &match) const {
    // The flag that came with the match counts only until the partner's stream reports a status
    // for the first time.
    return _onlineStatus.value(match.partnerUuid, match.isPartnerOnline);
}

void SafespaceController::_subscribeSafespace() {
    if (_safespaceUnsubscribe) return;
    _safespaceUnsubscribe =
        _services.live->subscribe(QString::fromLatin1(SafespaceInboxController::kDestination),
                                  guarded([this](const StompFrame &frame) { receiveFrame(frame); }));
}

void SafespaceController::receiveFrame(const StompFrame &frame) {
    if (frame.body.isEmpty() || isDisposed()) return;
    const std::optional<Json> json = tryParseJson(frame.body);
    if (!json || !json->is_object()) return;
    // Any other JSON object, whatever its type, schedules a reload; its content is not applied to
    // the list here.
    if (json::string(*json, "type") == QLatin1String("REACTION_UPDATE")) return;
    _debouncedRefresh();
}

// Each frame restarts the wait: frames at 0, 300 and 700 ms give one reload at 1500 ms. Frames
// that keep coming less than 800 ms apart keep postponing it.
void SafespaceController::_debouncedRefresh() {
    if (_refreshTimer) Clock::instance().cancel(_refreshTimer);
    _refreshTimer = Clock::instance().schedule(kRefreshDebounceMs, guarded([this] {
                                                   // Cleared first, so hasPendingRefresh() turns false
                                                   // and a later cancel does not name a timer that
                                                   // already fired.
                                                   _refreshTimer = 0;
                                                   startDetached(silentRefresh(), QStringLiteral("Safespace refresh"));
                                               }));
}

QCoro::Task<void> SafespaceController::likeBack(IdentityLike like) {
    const std::optional<QString> senderId = like.sender.id;
    if (!senderId) co_return;
    _services.live->send(AppConfig::wsRouletteChat(*senderId),
                         QString::fromUtf8(dumpJson(frames::like(*senderId, true))), true);
    // Every like from this sender leaves the list, not only the one passed in.
    _likes.removeIf([&](const IdentityLike &l) { return l.sender.id == senderId; });
    notifyListeners();
}

QCoro::Task<void> SafespaceController::removeMatch(QString partnerUuid) {
    // The row goes before the server is asked. No member is used after the await, so no token is
    // needed.
    _matches.removeIf([&](const Match &m) { return m.partnerUuid == partnerUuid; });
    notifyListeners();
    co_await _services.safespace->deleteMatch(partnerUuid);
}

QCoro::Task<void> SafespaceController::markRevealSeen(QString partnerUuid) {
    const LifetimeToken token = lifetimeToken();
    // The server comes first: if this throws, the reveal stays pending in the list. The match is
    // then searched by uuid, because a reload may have replaced the list meanwhile.
    co_await _services.safespace->markRevealSeen(partnerUuid);
    if (!token.alive() || isDisposed()) co_return;
    for (Match &match : _matches)
        if (match.partnerUuid == partnerUuid) match = match.copyWith({.revealPending = false});
    notifyListeners();
}

void SafespaceController::dispose() {
    if (isDisposed()) return;
    if (_refreshTimer) Clock::instance().cancel(std::exchange(_refreshTimer, 0));
    for (const QMetaObject::Connection &connection : std::as_const(_presenceConnections))
        QObject::disconnect(connection);
    _presenceConnections.clear();
    _presenceSubs.clear();
    QObject::disconnect(_inboxConnection);
    if (_safespaceUnsubscribe) std::exchange(_safespaceUnsubscribe, nullptr)();
    SafeController::dispose();
}

} // namespace cv::chat
