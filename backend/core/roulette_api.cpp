// Roulette pairing and presence. Identities that poll "/roulette/match" wait
// in a pool; the next compatible poller is paired with the oldest compatible
// waiter, and each side gets the other as its partner (the waiter on its next
// poll). Presence follows the account's last authenticated request until the
// live connection reports it.

#include "core/api.h"

#include <cmath>
#include <memory>

namespace cv::backend {

namespace {

constexpr qint64 kWaitingWindowMs = 10'000; // a waiter that stops polling leaves the pool
constexpr qint64 kOnlineWindowMs = 60'000;

// A pairing made while the waiter was away, delivered at its next poll.
struct PendingPairing {
    QString partnerId;
    qint64 pairedAtMs = 0;
    quint64 partnerPoll = 0; // the partner's poll that made it
};

struct RoulettePool {
    QList<QPair<QString, qint64>> waiting;         // identity id, last poll; oldest first
    QHash<QString, PendingPairing> pendingPartner; // identity id -> pairing waiting to be delivered
    QHash<QString, quint64> polls;                 // identity id -> number of its latest poll
    quint64 pollCounter = 0;
};

double distanceKm(const IdentityRecord &a, const IdentityRecord &b) {
    constexpr double kDegree = M_PI / 180.0;
    const double dLat = (*b.latitude - *a.latitude) * kDegree, dLon = (*b.longitude - *a.longitude) * kDegree;
    const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(*a.latitude * kDegree) *
                                                                   std::cos(*b.latitude * kDegree) *
                                                                   std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

// Whether `viewer`'s filters and blocks admit `candidate`.
bool admits(BackendState &state, const IdentityRecord &viewer, const IdentityRecord &candidate) {
    const Account *account = state.account(viewer.accountUuid);
    if (!account || account->blockedIdentityIds.contains(candidate.id)) return false;
    const Json &filters = account->preferences;
    if (filters.contains("filter_gender") && filters["filter_gender"].is_string()) {
        const QString gender = qstr(filters["filter_gender"].get<std::string>());
        if (gender != QLatin1String("Everyone") && gender != candidate.gender) return false;
    }
    if (filters.contains("filter_zemis") && filters["filter_zemis"].is_array() && !filters["filter_zemis"].empty()) {
        bool shared = false;
        for (const Json &zemi : filters["filter_zemis"])
            if (zemi.is_string() && candidate.zemis.contains(qstr(zemi.get<std::string>()))) shared = true;
        if (!shared) return false;
    }
    // A distance limit can only be judged when both positions are known.
    if (filters.contains("filter_max_distance") && filters["filter_max_distance"].is_number() && viewer.latitude &&
        viewer.longitude && candidate.latitude && candidate.longitude &&
        distanceKm(viewer, candidate) > filters["filter_max_distance"].get<double>())
        return false;
    return true;
}

bool isExpired(const BackendContext &context, const IdentityRecord &identity) {
    return identity.expiresAtMs && *identity.expiresAtMs <= context.nowMs();
}

HttpResponse match(BackendContext &context, RoulettePool &pool, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    IdentityRecord &me = context.requireIdentity(account);
    if (isExpired(context, me)) return HttpResponse::error(410, QStringLiteral("Identity expired"));
    BackendState &state = context.state;
    const qint64 now = context.nowMs();

    pool.polls.insert(me.id, ++pool.pollCounter);

    // The partner is named only while it still waits for this pairing: not
    // when the waiter came back after it would have left the pool, nor when
    // the partner has polled again since (it searches anew or talks to
    // someone else).
    if (auto it = pool.pendingPartner.find(me.id); it != pool.pendingPartner.end()) {
        const PendingPairing pairing = *it;
        pool.pendingPartner.erase(it);
        const IdentityRecord *partner = state.identity(pairing.partnerId);
        const bool current =
            now - pairing.pairedAtMs <= kWaitingWindowMs && pool.polls.value(pairing.partnerId) == pairing.partnerPoll;
        if (partner && current && !isExpired(context, *partner))
            return HttpResponse::json(200, renderIdentity(context, *partner, &me));
    }

    pool.waiting.removeIf([&](const QPair<QString, qint64> &entry) {
        const IdentityRecord *waiter = state.identity(entry.first);
        return entry.first == me.id || now - entry.second > kWaitingWindowMs || !waiter || isExpired(context, *waiter);
    });
    for (qsizetype i = 0; i < pool.waiting.size(); ++i) {
        IdentityRecord &candidate = *state.identity(pool.waiting[i].first);
        if (candidate.accountUuid == me.accountUuid) continue;
        if (!admits(state, me, candidate) || !admits(state, candidate, me)) continue;
        pool.waiting.removeAt(i);
        pool.pendingPartner.insert(candidate.id, {me.id, now, pool.polls.value(me.id)});
        const QString key = BackendState::pairKey(me.id, candidate.id);
        if (!state.conversations.contains(key)) {
            Conversation conversation;
            conversation.firstIdentityId = std::min(me.id, candidate.id);
            conversation.secondIdentityId = std::max(me.id, candidate.id);
            conversation.createdMs = now;
            state.conversations.insert(key, conversation);
            context.changed();
        }
        return HttpResponse::json(200, renderIdentity(context, candidate, &me));
    }
    pool.waiting.append({me.id, now});
    return HttpResponse::noContent();
}

Json presenceOf(const BackendContext &context, const Account &account) {
    // Online while a live session is open; without one, shortly after a REST
    // request made since the last live session ended.
    const bool recentRequest = account.lastSeenMs > 0 && context.nowMs() - account.lastSeenMs <= kOnlineWindowMs &&
                               account.lastSeenMs > context.liveEndedMs.value(account.uuid, 0);
    const bool online = context.liveSessions.value(account.uuid) > 0 || recentRequest;
    return {{"online", online}, {"last_seen", account.lastSeenMs ? Json(isoUtc(account.lastSeenMs)) : Json(nullptr)}};
}

HttpResponse identityPresence(BackendContext &context, const HttpRequest &request) {
    context.requireAccount(request);
    const IdentityRecord *identity = context.state.identity(request.param(0));
    const Account *account = identity ? context.state.account(identity->accountUuid) : nullptr;
    if (!account) return HttpResponse::error(404, QStringLiteral("Unknown identity"));
    return HttpResponse::json(200, presenceOf(context, *account));
}

HttpResponse userPresence(BackendContext &context, const HttpRequest &request) {
    context.requireAccount(request);
    const Account *account = context.state.account(request.param(0));
    if (!account) return HttpResponse::error(404, QStringLiteral("Unknown user"));
    return HttpResponse::json(200, presenceOf(context, *account));
}

} // namespace

void registerRouletteApi(Router &router, BackendContext &context) {
    auto pool = std::make_shared<RoulettePool>();
    router.add("GET", api("/roulette/match"), [&context, pool](HttpRequest &r) { return match(context, *pool, r); });
    router.add("GET", api("/presence/user/{}"), [&context](HttpRequest &r) { return userPresence(context, r); });
    router.add("GET", api("/presence/{}"), [&context](HttpRequest &r) { return identityPresence(context, r); });
}

} // namespace cv::backend
