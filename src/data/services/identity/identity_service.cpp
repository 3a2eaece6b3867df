/*
 * Talks to the backend about the user's own identity and about other users, and keeps a copy of
 * the own identity. Creating and editing differ in JSON body, HTTP method and accepted statuses,
 * then meet in `_upload`, which converts the photos, sends one multipart request and maps the
 * failures. The coroutines that send a request hold their own copy of the API pointer, since the
 * service may be destroyed while the answer is awaited; those that touch members afterwards check
 * a lifetime token first. The roulette, like and block calls leave the cached identity alone.
 */
#include "data/services/identity/identity_service.h"

#include "config/app_config.h"
#include "data/services/api/api_error.h"
#include "data/services/api/api_url.h"
#include "data/services/api/multipart_body.h"
#include "data/services/api/rest_call.h"
#include "data/services/core/logger.h"
#include "data/services/identity/photo_upload_parts.h"
#include "data/services/media/media_url_policy.h"
#include "util/async.h"

namespace cv {

namespace {

// Image addresses may carry signatures in their query: logged without it.
QString imageListText(const Identity &identity) {
    QStringList shown;
    for (const QString &url : identity.imageUrls)
        shown << media::urlForLog(QUrl(url));
    return QStringLiteral("[") + shown.join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Writes both keys or neither, so a missing location never reads as the point 0, 0.
void addLocation(Json &object, const std::optional<Coordinates> &location) {
    if (!location) return;
    object["latitude"] = location->latitude;
    object["longitude"] = location->longitude;
}

// The body of an identity edit: only what the user may change.
Json updateJson(const Identity &identity, const QStringList &imageOrder, const std::optional<Coordinates> &location) {
    Json out = Json::object();
    out["nickname"] = identity.nickname;
    out["gender"] = identity.gender;
    // Built as an array first, so an identity without any entry sends an empty list rather than no
    // key.
    Json zemis = Json::array();
    for (const auto zemiType : identity.zemis)
        zemis.push_back(zemi::id(zemiType));
    out["zemis"] = zemis;
    out["share_location"] = identity.shareLocation;
    out["ghost_mode"] = identity.ghostMode;
    Json order = Json::array();
    for (const auto &entry : imageOrder)
        order.push_back(entry);
    out["image_order"] = order;
    addLocation(out, location);
    // Unset optional values are left out of the body instead of being sent as null; the keys above
    // are written every time.
    if (identity.customColor) out["custom_color"] = *identity.customColor;
    if (identity.age) out["age"] = *identity.age;
    return out;
}

} // namespace

// Either hook in `chat` may be empty, as the default argument leaves both, so each is tested
// before it is called.
IdentityService::IdentityService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedPrefs> prefs,
                                 ChatHistoryHooks chat)
    : _api(std::move(api)), _prefs(std::move(prefs)), _chat(std::move(chat)) {}

// Tells coroutines still waiting for an answer that the members are gone: they finish with their
// local copies and skip the cache.
IdentityService::~IdentityService() { _lifetime.expire(); }

QCoro::Task<std::optional<Identity>> IdentityService::getIdentity() {
    const LifetimeToken lifetime = _lifetime.token();
    // After the first suspension `this` may dangle, so the client is kept alive by the coroutine
    // itself and not reached through `_api`.
    auto api = _api;
    const QUrl url = apiUrl(ApiEndpoint::identity);
    const HttpResponse response = co_await api->get(url);
    if (response.status == 200) {
        // Parsed into a local first: a body that raises here leaves the cached identity as it was.
        Identity identity = Identity::fromJson(parseJson(response.body));
        if (lifetime.alive()) _cachedIdentity = identity;
        Logger::debug(QStringLiteral("getIdentity: ok, imageUrls=") + imageListText(identity));
        co_return identity;
    }
    // A 404 is a normal answer for a new user, so it gives none without an error;
    // `_cachedIdentity` is not touched.
    if (response.status == 404) {
        Logger::debug(QStringLiteral("getIdentity: no identity yet (404) — onboarding required"));
        co_return std::nullopt;
    }
    Logger::error(QStringLiteral("getIdentity: unexpected status ") + QString::number(response.status));
    throw std::runtime_error("getIdentity failed with status " + std::to_string(response.status));
}

// Not a coroutine itself: it builds the request on the spot and hands back the task of `_upload`,
// whose by-value parameters keep everything alive. Photos are converted one at a time here.
QCoro::Task<std::optional<Identity>> IdentityService::createIdentity(Identity identity, QStringList photos,
                                                                     std::optional<Coordinates> location) {
    const QUrl url = apiUrl(ApiEndpoint::identityCreate);
    Logger::debug(QStringLiteral("createIdentity: submitting ") + QString::number(photos.size()) +
                  QStringLiteral(" image(s) to ") + url.toString());
    Json body = identity.toJson();
    addLocation(body, location);
    return _upload(QByteArrayLiteral("POST"), url, std::move(body), std::move(photos), PhotoConversion::oneAfterAnother,
                   QStringLiteral("createIdentity"), QList<int>{200, 201});
}

// Sends the restricted body of `updateJson`, not the full `toJson` used on creation. Only 200
// counts as success, so a 201 that creation accepts would end in none here.
QCoro::Task<std::optional<Identity>> IdentityService::updateIdentity(Identity identity, QStringList imageOrder,
                                                                     QStringList newPhotos,
                                                                     std::optional<Coordinates> location) {
    return _upload(QByteArrayLiteral("PUT"), apiUrl(ApiEndpoint::identityUpdate),
                   updateJson(identity, imageOrder, location), std::move(newPhotos), PhotoConversion::allAtOnce,
                   QStringLiteral("updateIdentity"), QList<int>{200});
}

QCoro::Task<std::optional<Identity>> IdentityService::_upload(QByteArray method, QUrl url, Json identityJson,
                                                              QStringList photos, PhotoConversion conversion,
                                                              QString operation, QList<int> acceptedStatuses) {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    QList<MultipartField> fields{{QStringLiteral("identity"), dumpJson(identityJson), "application/json", {}}};
    // Conversion comes before the request and outside the try block, so an unreadable photo raises
    // its own error to the caller and nothing is sent.
    fields.append(co_await photoUploadParts(photos, conversion));

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.multipart = makeMultipartBody(fields);
    HttpResponse response;
    // Both ways of getting no answer reach the caller as ApiUnavailable, which keeps them apart
    // from an answer with a refusing status.
    try {
        response = co_await api->send(request);
    } catch (const TransportError &) {
        Logger::error(operation + QStringLiteral(": transport failure"), currentExceptionText());
        throw ApiUnavailable();
    } catch (const TimeoutError &) {
        Logger::error(operation + QStringLiteral(": request timed out"), currentExceptionText());
        throw ApiUnavailable();
    }
    if (acceptedStatuses.contains(response.status)) {
        Identity identity = Identity::fromJson(parseJson(response.body));
        // The caller gets the identity even when the service is gone; only the cache write depends
        // on the token.
        if (lifetime.alive()) _cachedIdentity = identity;
        if (operation == QLatin1String("createIdentity"))
            Logger::debug(QStringLiteral("createIdentity: success, imageUrls=") + imageListText(identity));
        co_return identity;
    }
    // The status only: the answer may repeat what the user entered.
    if (response.status == 400) {
        // A 400 raises, so that the caller can show what was refused, while any other unaccepted
        // status, such as 500, is logged and gives none. Callers have to handle both.
        Logger::error(operation + QStringLiteral(" failed"), QStringLiteral("status 400"));
        throw ApiError::fromResponse(response);
    }
    Logger::error(operation + QStringLiteral(" failed"), QStringLiteral("status ") + QString::number(response.status));
    co_return std::nullopt;
}

// Deletes on the server first and clears local data only once that is confirmed, so a refused
// request leaves the cache intact. False therefore covers two cases: the identity was not deleted,
// or it was deleted but the cached histories could not be purged.
QCoro::Task<bool> IdentityService::purgeIdentity() {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    if (!co_await sendExpecting(*api, restRequest("DELETE", apiUrl(ApiEndpoint::identityDelete)),
                                {QStringLiteral("purgeIdentity"), {200, 204}}))
        co_return false;
    // The deletion itself succeeded, so the result is true although neither the cache nor the hook
    // can be reached any more.
    if (!lifetime.alive()) co_return true;
    _cachedIdentity.reset();
    try {
        // The hook is copied into the coroutine because the service, and `_chat` with it, may be
        // destroyed while the purge is awaited.
        auto purge = _chat.purgeCachedHistories;
        if (purge) co_await purge();
        co_return true;
    } catch (...) {
        Logger::error(QStringLiteral("purgeIdentity: cached histories not purged"), currentExceptionText());
        co_return false;
    }
}

QCoro::Task<bool> IdentityService::cancelPendingPhoto(QString reviewId) {
    auto api = _api;
    co_return co_await sendExpecting(*api, restRequest("DELETE", apiUrl(ApiEndpoint::photoReviews, reviewId)),
                                     {QStringLiteral("cancelPendingPhoto"), {204}});
}

QCoro::Task<std::optional<Identity>> IdentityService::findRouletteMatch() {
    auto api = _api;
    co_return co_await fetchRecord<Identity>(
        *api, apiUrl(ApiEndpoint::rouletteMatch),
        {QStringLiteral("findRouletteMatch"), {200}, ClientErrors::answerDefault, {204}}, Identity::fromJson);
}

QCoro::Task<MatchLikeStatus> IdentityService::getMatchLikeStatus(QString partnerIdentityId) {
    auto api = _api;
    const auto status = co_await fetchRecord<MatchLikeStatus>(
        *api, apiUrl(ApiEndpoint::identityLikeStatus, partnerIdentityId), {QStringLiteral("getMatchLikeStatus")},
        [](const Json &body) {
            if (!body.is_object()) throw JsonTypeError("Like status: not an object");
            return MatchLikeStatus{json::boolean(body, "liked_by_me"), json::boolean(body, "liked_by_partner")};
        });
    // Without a record both flags are false, so a caller cannot tell "no likes" from "no answer".
    co_return status.value_or(MatchLikeStatus{});
}

QCoro::Task<QList<IdentityLike>> IdentityService::getLikes() {
    auto api = _api;
    const auto likes = co_await fetchList<IdentityLike>(*api, apiUrl(ApiEndpoint::identityLikes),
                                                        {QStringLiteral("getLikes")}, IdentityLike::fromJson);
    // No list becomes an empty one, so the result does not show whether the list was read.
    co_return likes.value_or(QList<IdentityLike>{});
}

// For callers that do not need to tell a failed read from an empty list; both come back empty.
// `loadBlockedUsers` keeps the difference.
QCoro::Task<QList<BlockedUser>> IdentityService::getBlockedUsers() {
    const std::optional<QList<BlockedUser>> users = co_await loadBlockedUsers();
    co_return users.value_or(QList<BlockedUser>{});
}

QCoro::Task<std::optional<QList<BlockedUser>>> IdentityService::loadBlockedUsers() {
    auto api = _api;
    co_return co_await fetchList<BlockedUser>(*api, apiUrl(ApiEndpoint::usersBlocked),
                                              {QStringLiteral("getBlockedUsers")}, BlockedUser::fromJson);
}

// Blocking and unblocking use the same address and differ only in the method, POST or DELETE. True
// means the server answered 204; no local list is updated, so a screen has to reload or adjust its
// own.
QCoro::Task<bool> IdentityService::blockUser(QString identityId) {
    auto api = _api;
    co_return co_await sendExpecting(
        *api, restRequest("POST", apiUrl(ApiEndpoint::usersBlock, identityId, QStringLiteral("/block"))),
        {QStringLiteral("blockUser"), {204}});
}

QCoro::Task<bool> IdentityService::unblockUser(QString identityId) {
    auto api = _api;
    co_return co_await sendExpecting(
        *api, restRequest("DELETE", apiUrl(ApiEndpoint::usersBlock, identityId, QStringLiteral("/block"))),
        {QStringLiteral("unblockUser"), {204}});
}

// Drops only what is held in memory and sends no request. The hook is tested because calling an
// empty std::function raises.
void IdentityService::clearCaches() {
    _cachedIdentity.reset();
    if (_chat.clearCaches) _chat.clearCaches();
}

} // namespace cv
