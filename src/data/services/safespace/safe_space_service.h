#pragma once
// The REST side of the Safespace: the user's matches, the messages of one
// match's conversation, read and reveal marks, and removing a match. Live
// Safespace traffic travels over the STOMP session and is handled by the
// Safespace controllers; nothing here subscribes to it.
//
// A match and its conversation are addressed by the partner's account uuid.
// No operation raises and nothing is logged: reads answer an empty list, the
// marks swallow their failures and deleteMatch answers false.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "config/api_endpoint.h"
#include "data/services/api/api_client.h"
#include "domain/models/match.h"
#include "domain/models/safe_space_message.h"
#include "util/date_time.h"
#include "util/lifetime_guard.h"

namespace cv {

class SafeSpaceService {
public:
    explicit SafeSpaceService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}
    ~SafeSpaceService() { _lifetime.expire(); }
    SafeSpaceService(const SafeSpaceService &) = delete;
    SafeSpaceService &operator=(const SafeSpaceService &) = delete;

    // The matches as the last successful getMatches answered them, minus those
    // removed since by deleteMatch; none before the first success. The private
    // chat finds its partner's match here without a request.
    const std::optional<QList<Match>> &cachedMatches() const { return _cachedMatches; }

    // Empty on any failure, which leaves the cached list as it was. One
    // unreadable match fails the whole answer.
    QCoro::Task<QList<Match>> getMatches();
    // Server form (still encrypted), in the server's order; `since` asks only
    // for messages after that time. Each keeps the envelope of `ownDeviceId`
    // (without it, of DeviceIdSource's device).
    QCoro::Task<QList<SafeSpaceMessage>> getMessages(QString partnerUuid, std::optional<DateTime> since = std::nullopt,
                                                     std::optional<QString> ownDeviceId = std::nullopt);
    QCoro::Task<void> markRead(QString partnerUuid);
    QCoro::Task<void> markRevealSeen(QString partnerUuid);
    // True only when the server answered 204; the match then leaves the cache.
    // Local histories and the archive are left to the caller.
    QCoro::Task<bool> deleteMatch(QString partnerUuid);

private:
    QCoro::Task<void> _putMark(ApiEndpoint endpoint, QString partnerUuid);

    std::shared_ptr<ApiClient> _api;
    std::optional<QList<Match>> _cachedMatches;
    LifetimeGuard _lifetime;
};

} // namespace cv
