// The Safespace of matched accounts over REST: the matches, a conversation's
// messages, read and reveal marks, and removing a match. The messages
// themselves arrive over the live connection (live_safespace.cpp); read marks
// and removals are announced there too.

#include "core/api.h"
#include "core/live_frames.h"

#include <QDateTime>

namespace cv::backend {

namespace {

// READ, READ_SELF and UNMATCH frames share this queue, so a client tells them apart by their
// "type" field.
const QString kSafespaceQueue = QStringLiteral("/user/queue/safespace");

// Whoever is not the first account is taken for the second, so `me` has to be one of the two. With
// accounts A and B, `me` = B gives A; an outsider would also get A.
QString partnerOf(const MatchRecord &match, const QString &me) {
    return match.firstAccountUuid == me ? match.secondAccountUuid : match.firstAccountUuid;
}

QString partnerIdentityOf(const MatchRecord &match, const QString &me) {
    return match.firstAccountUuid == me ? match.secondIdentityId : match.firstIdentityId;
}

Json nullable(const std::optional<qint64> &value) { return value ? Json(*value) : Json(nullptr); }

// Builds the match as `me` sees it, so the same record renders differently for its two sides.
// Callers pass a match that `me` belongs to.
Json renderMatch(BackendContext &context, const MatchRecord &match, const QString &me) {
    BackendState &state = context.state;
    const QString partner = partnerOf(match, me);
    const QString partnerIdentityId = partnerIdentityOf(match, me);
    const IdentityRecord *identity = state.identity(partnerIdentityId);
    const Account *account = state.account(partner);
    // A pair that has not written yet has no entry, and value() then gives an empty list, which
    // becomes a null last_message and an unread count of 0.
    const QList<MessageRecord> messages = state.safespaceMessages.value(BackendState::pairKey(me, partner));
    qint64 unread = 0;
    // The sender is compared with the partner's account uuid, not with partnerIdentityId. A
    // missing flag counts as false, so of three partner messages, one read and one deleted for
    // all, one is unread.
    for (const MessageRecord &message : messages)
        if (message.senderIdentityId == partner && !message.serverForm.value("is_read", false) &&
            !message.serverForm.value("deleted_for_all", false))
            ++unread;
    // The profile stays null as a whole when the account no longer exists; with an account, a
    // missing name, age or picture is null on its own.
    Json profile = nullptr;
    if (account)
        profile = {{"name", account->profileName.isEmpty() ? Json(nullptr) : Json(str(account->profileName))},
                   {"age", nullable(account->profileAge)},
                   {"image_url", account->profileImageIds.isEmpty()
                                     ? Json(nullptr)
                                     : Json(str(mediaUrl(context, account->profileImageIds.first())))},
                   {"is_fallback", false}};
    // Without an identity the nickname is an empty string while the image is null. reveal_pending
    // stays true until markRevealSeen has added `me` to revealSeenBy.
    return {{"partner_uuid", str(partner)},
            {"partner_nickname", identity ? str(identity->nickname) : ""},
            {"partner_image_url", identity && !identity->imageIds.isEmpty()
                                      ? Json(str(mediaUrl(context, identity->imageIds.first())))
                                      : Json(nullptr)},
            {"is_partner_online", context.liveSessions.value(partner) > 0},
            {"last_message", messages.isEmpty() ? Json(nullptr) : safespaceMessageFor(messages.last(), me)},
            {"unread_count", unread},
            {"matched_at", isoUtc(match.matchedAtMs)},
            {"profile", profile},
            {"reveal_pending", !match.revealSeenBy.contains(me)},
            {"partner_identity_uuid", str(partnerIdentityId)}};
}

// Guards the handlers that name a partner: one's own uuid is refused before the lookup, and no
// match means a 404 by exception. The reference leads into the stored state, which is how
// markRevealSeen changes the record, so it must not be used once the match is deleted.
MatchRecord &requireMatch(BackendContext &context, const Account &account, const QString &partner) {
    MatchRecord *match = partner == account.uuid ? nullptr : context.state.match(account.uuid, partner);
    if (!match) throw HttpError{404, QStringLiteral("No match with this user")};
    return *match;
}

HttpResponse listMatches(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    QList<QPair<qint64, Json>> listed; // last activity, match
    for (const MatchRecord &match : context.state.matches) {
        if (match.firstAccountUuid != account.uuid && match.secondAccountUuid != account.uuid) continue;
        const auto &messages =
            context.state.safespaceMessages.value(BackendState::pairKey(account.uuid, partnerOf(match, account.uuid)));
        // The sort key is the time of the last message, or of the match while there is none. A
        // match made at 1000 with a message at 5000 thus comes before a silent one made at 4000.
        listed.append(qMakePair(messages.isEmpty() ? match.matchedAtMs : messages.last().atMs,
                                renderMatch(context, match, account.uuid)));
    }
    // Newest first; a stable sort keeps matches with equal times in the order the state lists
    // them.
    std::stable_sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    Json out = Json::array();
    for (const auto &[at, match] : listed)
        out.push_back(match);
    return HttpResponse::json(200, out);
}

HttpResponse messages(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const QString partner = request.param(0);
    requireMatch(context, account, partner);
    // The lowest possible value lets every message through when the client gives no "since".
    qint64 since = std::numeric_limits<qint64>::min();
    if (request.hasQueryItem(QStringLiteral("since"))) {
        const QDateTime time = QDateTime::fromString(request.queryValue(QStringLiteral("since")), Qt::ISODateWithMs);
        if (!time.isValid()) return HttpResponse::error(400, QStringLiteral("since must be an ISO-8601 time"));
        since = time.toMSecsSinceEpoch();
    }
    Json out = Json::array();
    // The bound is exclusive, so a client can pass the time of the last message it holds: since =
    // 5000 leaves out a message at 5000 and returns one at 5001.
    for (const MessageRecord &message :
         context.state.safespaceMessages.value(BackendState::pairKey(account.uuid, partner)))
        if (message.atMs > since) out.push_back(safespaceMessageFor(message, account.uuid));
    return HttpResponse::json(200, out);
}

HttpResponse markRead(BackendContext &context, StompBroker &broker, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const QString partner = request.param(0);
    requireMatch(context, account, partner);
    // find() rather than value(), because the loop has to change the stored messages and not a
    // copy of the list. No entry is no error: there is just nothing to mark.
    auto it = context.state.safespaceMessages.find(BackendState::pairKey(account.uuid, partner));
    if (it != context.state.safespaceMessages.end())
        for (MessageRecord &message : *it)
            if (message.senderIdentityId == partner) message.serverForm["is_read"] = true;
    context.changed();
    broker.sendToUser(partner, kSafespaceQueue, {{"type", "READ"}, {"reader_id", str(account.uuid)}});
    // The reader's other devices clear their unread marks too; the reading
    // device has no live session of its own to skip here, so all get it.
    broker.sendToUser(account.uuid, kSafespaceQueue, {{"type", "READ_SELF"}, {"conversation_id", str(partner)}});
    return HttpResponse::noContent();
}

HttpResponse markRevealSeen(BackendContext &context, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    MatchRecord &match = requireMatch(context, account, request.param(0));
    // The check keeps the account in the list once, so repeating the request changes nothing.
    if (!match.revealSeenBy.contains(account.uuid)) match.revealSeenBy.append(account.uuid);
    context.changed();
    return HttpResponse::noContent();
}

HttpResponse deleteMatch(BackendContext &context, StompBroker &broker, const HttpRequest &request) {
    const Account &account = context.requireAccount(request);
    const QString partner = request.param(0);
    requireMatch(context, account, partner);
    const QString key = BackendState::pairKey(account.uuid, partner);
    // Copied before the deletion, since the announcement below still needs both account uuids
    // after the record is gone.
    const MatchRecord ended = context.state.matches.value(key);
    context.state.deleteMatch(key);
    context.changed();
    announceUnmatch(broker, ended);
    return HttpResponse::noContent();
}

} // namespace

// Each side is told the uuid of the other one, so both clients can drop the right conversation
// whichever of them ended it.
void announceUnmatch(StompBroker &broker, const MatchRecord &match) {
    broker.sendToUser(match.firstAccountUuid, kSafespaceQueue,
                      {{"type", "UNMATCH"}, {"partner_id", str(match.secondAccountUuid)}});
    broker.sendToUser(match.secondAccountUuid, kSafespaceQueue,
                      {{"type", "UNMATCH"}, {"partner_id", str(match.firstAccountUuid)}});
}

// The handlers hold references to the context and the broker, so both must outlive the router. The
// "{}" in a path is what the handlers read as param(0).
void registerSafespaceApi(Router &router, BackendContext &context, StompBroker &broker) {
    router.add("GET", api("/safespace/matches"), [&context](HttpRequest &r) { return listMatches(context, r); });
    router.add("GET", api("/safespace/messages/{}"), [&context](HttpRequest &r) { return messages(context, r); });
    router.add("PUT", api("/safespace/read/{}"),
               [&context, &broker](HttpRequest &r) { return markRead(context, broker, r); });
    router.add("PUT", api("/safespace/reveal/{}"), [&context](HttpRequest &r) { return markRevealSeen(context, r); });
    router.add("DELETE", api("/safespace/matches/{}"),
               [&context, &broker](HttpRequest &r) { return deleteMatch(context, broker, r); });
}

} // namespace cv::backend
