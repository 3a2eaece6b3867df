// Likes received and the like state of a pair. Likes themselves arrive over
// the live connection, which records them with addLike().

#include "core/api.h"

namespace cv::backend {

namespace {

// Likes have a direction, so from and to are not interchangeable. The pointer leads into
// state.likes and must not be kept across a change of that list.
const LikeRecord *findLike(const BackendState &state, const QString &from, const QString &to) {
    for (const LikeRecord &like : state.likes)
        if (like.fromIdentityId == from && like.toIdentityId == to) return &like;
    return nullptr;
}

HttpResponse likesReceived(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    QList<const LikeRecord *> received;
    for (const LikeRecord &like : context.state.likes) {
        // A like whose sender no longer exists is skipped here, which is what lets the rendering
        // loop below dereference the second lookup without a check. Likes name identities while
        // matches name accounts, hence the step through the sender's record.
        const IdentityRecord *sender = context.state.identity(like.fromIdentityId);
        // A like that became a match leaves the list: the pair is a match now.
        if (like.toIdentityId == me.id && sender && !context.state.match(account.uuid, sender->accountUuid))
            received.append(&like);
    }
    // Newest first; likes with the same time keep their stored order.
    std::stable_sort(received.begin(), received.end(),
                     [](const LikeRecord *a, const LikeRecord *b) { return a->atMs > b->atMs; });
    Json out = Json::array();
    for (const LikeRecord *like : received)
        out.push_back({{"sender", renderIdentity(context, *context.state.identity(like->fromIdentityId), &me)},
                       {"timestamp", isoUtc(like->atMs)},
                       {"is_viewed", like->viewed}});
    return HttpResponse::json(200, out);
}

HttpResponse likeStatus(BackendContext &context, const HttpRequest &request) {
    Account &account = context.requireAccount(request);
    const IdentityRecord &me = context.requireIdentity(account);
    const QString partnerId = request.param(0);
    if (!context.state.identity(partnerId)) return HttpResponse::error(404, QStringLiteral("Unknown identity"));
    return HttpResponse::json(200, {{"liked_by_me", findLike(context.state, me.id, partnerId) != nullptr},
                                    {"liked_by_partner", findLike(context.state, partnerId, me.id) != nullptr}});
}

} // namespace

// Repeating a like keeps the first record with its time and viewed flag. The result tells whether
// the opposite like exists, not whether this one is new: after A likes B it is false, after B
// likes A it is true, and it is true again if B repeats it.
bool addLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId) {
    if (!findLike(context.state, fromIdentityId, toIdentityId)) {
        context.state.likes.append({fromIdentityId, toIdentityId, context.nowMs(), false});
        context.changed();
    }
    return findLike(context.state, toIdentityId, fromIdentityId) != nullptr;
}

// Takes back one direction only; the partner's like and an existing match stay. Nothing is marked
// as changed when there was no such like.
void removeLike(BackendContext &context, const QString &fromIdentityId, const QString &toIdentityId) {
    const qsizetype removed = context.state.likes.removeIf([&](const LikeRecord &like) {
        return like.fromIdentityId == fromIdentityId && like.toIdentityId == toIdentityId;
    });
    if (removed) context.changed();
}

void registerLikesApi(Router &router, BackendContext &context) {
    router.add("GET", api("/identity/likes"), [&context](HttpRequest &r) { return likesReceived(context, r); });
    router.add("GET", api("/identity/like-status/{}"), [&context](HttpRequest &r) { return likeStatus(context, r); });
}

} // namespace cv::backend
