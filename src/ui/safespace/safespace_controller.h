#pragma once
// The Safespace list: the user's matches and the likes received, kept
// current while the screen is open, with a one-line preview for every
// conversation (a decrypted Safespace text, or the pair's earlier roulette
// chat when the match has no Safespace message yet), each partner's
// presence, and the list's actions: like back, remove a match, mark a
// reveal seen. The screen makes one in its start and disposes of it.
//
// Live frames never reload at once: a burst of them costs one reload of
// matches and likes, 800 ms after the last frame.

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/services/live/web_socket_service.h"
#include "domain/models/identity_like.h"
#include "domain/models/match.h"
#include "domain/models/safe_space_message.h"
#include "ui/runtime/safe_controller.h"
#include "util/clock.h"

namespace cv {
class ChatListService;
class ConversationPreviewResolver;
class IdentityService;
class PresenceService;
class PresenceStream;
class SafeSpaceService;
} // namespace cv

namespace cv::chat {

class SafespaceInboxController;

struct SafespaceListServices {
    std::shared_ptr<SafeSpaceService> safespace;
    std::shared_ptr<IdentityService> identity; // received likes
    std::shared_ptr<ChatListService> chats;    // roulette histories
    std::shared_ptr<WebSocketService> live;
    std::shared_ptr<SafespaceInboxController> inbox;
    std::shared_ptr<ConversationPreviewResolver> previews;
    std::shared_ptr<PresenceService> presence; // optional
};

class SafespaceController final : public SafeController {
    template <typename T, typename... A> friend std::shared_ptr<T> cv::chat::makeController(A &&...);
    explicit SafespaceController(SafespaceListServices services);

public:
    static constexpr qint64 kRefreshDebounceMs = 800;
    static inline const QString kLockedPreview = QStringLiteral("🔒 Message");

    static std::shared_ptr<SafespaceController> create(SafespaceListServices services);
    ~SafespaceController() override;

    bool isLoading() const { return _isLoading; }
    const QList<Match> &matches() const { return _matches; }
    const QList<IdentityLike> &likes() const { return _likes; }

    QCoro::Task<void> silentRefresh();
    QCoro::Task<void> likeBack(IdentityLike like);
    QCoro::Task<void> removeMatch(QString partnerUuid);
    QCoro::Task<void> markRevealSeen(QString partnerUuid);
    bool isPartnerOnline(const Match &match) const;
    QString previewText(const SafeSpaceMessage &message) const;

    // A frame of "/user/queue/safespace" (the listener calls it; tests too).
    void receiveFrame(const StompFrame &frame);
    bool hasPendingRefresh() const { return _refreshTimer != 0; }

    void dispose() override;

protected:
    void start() override;

private:
    QCoro::Task<void> _load(bool showLoading);
    QList<Match> _withRoulettePreviews(const QList<Match> &matches) const;
    QCoro::Task<void> _loadRoulettePreviews();
    QCoro::Task<void> _resolvePreviews();
    void _syncPresenceSubscriptions();
    void _subscribeSafespace();
    void _debouncedRefresh();

    SafespaceListServices _services;
    bool _isLoading = true;
    QList<Match> _matches;
    QList<IdentityLike> _likes;
    QHash<QString, bool> _onlineStatus;
    QHash<QString, std::shared_ptr<PresenceStream>> _presenceSubs;
    QList<QMetaObject::Connection> _presenceConnections;
    QHash<QString, QString> _resolvedPreviews;
    // Last messages looked up (or being looked up) in the store and archive.
    QSet<QString> _previewLookups;
    QHash<QString, SafeSpaceMessage> _roulettePreviews;
    QSet<QString> _rouletteChecked;
    WebSocketService::Unsubscribe _safespaceUnsubscribe;
    QMetaObject::Connection _inboxConnection;
    TimerId _refreshTimer = 0;
};

} // namespace cv::chat
