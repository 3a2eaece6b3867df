#pragma once
// The client side of what the backend keeps about the user's identity and its
// encounters: read, create, edit and purge the identity, withdraw photos from
// review, ask the roulette for a partner, read like states and received
// likes, block and unblock. `cachedIdentity` holds the user's own identity as
// the last successful read, creation or edit returned it.
//
// The chat list and roulette histories belong to the same service; their
// caches are reached through `ChatHistoryHooks` until that half joins.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/blocked_user.h"
#include "data/services/api/api_client.h"
#include "data/services/identity/photo_upload_parts.h"
#include "data/services/storage/scoped_prefs.h"
#include "domain/models/identity.h"
#include "domain/models/identity_like.h"
#include "util/lifetime_guard.h"

namespace cv {

struct MatchLikeStatus {
    bool likedByMe = false;
    bool likedByPartner = false;
    bool operator==(const MatchLikeStatus &) const = default;
};

struct ChatHistoryHooks {
    // After a purge: delete the stored roulette histories of the cached
    // partners and forget them.
    std::function<QCoro::Task<void>()> purgeCachedHistories;
    // Forget the chat list and history caches (nothing stored is touched).
    std::function<void()> clearCaches;
};

struct Coordinates {
    double latitude = 0;
    double longitude = 0;
};

class IdentityService {
public:
    IdentityService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedPrefs> prefs, ChatHistoryHooks chat = {});
    ~IdentityService();

    const std::optional<Identity> &cachedIdentity() const { return _cachedIdentity; }

    // None when the user has no identity yet (404); any other status raises.
    QCoro::Task<std::optional<Identity>> getIdentity();
    // Photos are file paths in display order. Raises ApiError (400) or ApiUnavailable.
    QCoro::Task<std::optional<Identity>> createIdentity(Identity identity, QStringList photos,
                                                        std::optional<Coordinates> location = std::nullopt);
    // `imageOrder` names every photo: a kept one by its address, a new one by
    // "__new__"; `newPhotos` follow in that order. Raises ApiError (400) or ApiUnavailable.
    QCoro::Task<std::optional<Identity>> updateIdentity(Identity identity, QStringList imageOrder,
                                                        QStringList newPhotos,
                                                        std::optional<Coordinates> location = std::nullopt);
    QCoro::Task<bool> purgeIdentity();
    QCoro::Task<bool> cancelPendingPhoto(QString reviewId);
    QCoro::Task<std::optional<Identity>> findRouletteMatch();
    QCoro::Task<MatchLikeStatus> getMatchLikeStatus(QString partnerIdentityId);
    QCoro::Task<QList<IdentityLike>> getLikes();
    QCoro::Task<QList<BlockedUser>> getBlockedUsers();
    // The same list, but none when it could not be read (logged), so a screen
    // never says that no one is blocked after a failed request.
    QCoro::Task<std::optional<QList<BlockedUser>>> loadBlockedUsers();
    QCoro::Task<bool> blockUser(QString identityId);
    QCoro::Task<bool> unblockUser(QString identityId);
    void clearCaches();

    static constexpr const char *kNewPhotoPlaceholder = "__new__";

private:
    // The multipart upload of create and update, with its failure mapping.
    QCoro::Task<std::optional<Identity>> _upload(QByteArray method, QUrl url, Json identityJson, QStringList photos,
                                                 PhotoConversion conversion, QString operation,
                                                 QList<int> acceptedStatuses);

    std::shared_ptr<ApiClient> _api;
    std::shared_ptr<ScopedPrefs> _prefs;
    ChatHistoryHooks _chat;
    std::optional<Identity> _cachedIdentity;
    LifetimeGuard _lifetime;
};

} // namespace cv
