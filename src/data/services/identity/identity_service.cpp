#include "data/services/identity/identity_service.h"

#include "config/app_config.h"
#include "data/services/api/api_error.h"
#include "data/services/api/api_url.h"
#include "data/services/api/multipart_body.h"
#include "data/services/core/logger.h"
#include "data/services/identity/photo_upload_parts.h"
#include "util/async.h"

namespace cv {

namespace {

QString imageListText(const Identity &identity) {
    return QStringLiteral("[") + identity.imageUrls.join(QStringLiteral(", ")) + QStringLiteral("]");
}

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
    if (identity.customColor) out["custom_color"] = *identity.customColor;
    if (identity.age) out["age"] = *identity.age;
    return out;
}

} // namespace

IdentityService::IdentityService(std::shared_ptr<ApiClient> api, std::shared_ptr<ScopedPrefs> prefs,
                                 ChatHistoryHooks chat)
    : _api(std::move(api)), _prefs(std::move(prefs)), _chat(std::move(chat)) {}

IdentityService::~IdentityService() { *_alive = false; }

QCoro::Task<std::optional<Identity>> IdentityService::getIdentity() {
    auto alive = _alive;
    auto api = _api;
    const QUrl url = apiUrl(ApiEndpoint::identity);
    const HttpResponse response = co_await api->get(url);
    if (response.status == 200) {
        Identity identity = Identity::fromJson(parseJson(response.body));
        if (*alive) _cachedIdentity = identity;
        Logger::debug(QStringLiteral("getIdentity: ok, imageUrls=") + imageListText(identity));
        co_return identity;
    }
    if (response.status == 404) {
        Logger::debug(QStringLiteral("getIdentity: no identity yet (404) — onboarding required"));
        co_return std::nullopt;
    }
    Logger::error(QStringLiteral("getIdentity: unexpected status ") + QString::number(response.status));
    throw std::runtime_error("getIdentity failed with status " + std::to_string(response.status));
}

QCoro::Task<std::optional<Identity>> IdentityService::createIdentity(Identity identity, QStringList photos,
                                                                     std::optional<Coordinates> location) {
    const QUrl url = apiUrl(ApiEndpoint::identityCreate);
    Logger::debug(QStringLiteral("createIdentity: submitting ") + QString::number(photos.size()) +
                  QStringLiteral(" image(s) to ") + url.toString());
    Json body = identity.toJson();
    addLocation(body, location);
    return upload(QByteArrayLiteral("POST"), url, std::move(body), std::move(photos), PhotoConversion::oneAfterAnother,
                  QStringLiteral("createIdentity"), QList<int>{200, 201});
}

QCoro::Task<std::optional<Identity>> IdentityService::updateIdentity(Identity identity, QStringList imageOrder,
                                                                     QStringList newPhotos,
                                                                     std::optional<Coordinates> location) {
    return upload(QByteArrayLiteral("PUT"), apiUrl(ApiEndpoint::identityUpdate),
                  updateJson(identity, imageOrder, location), std::move(newPhotos), PhotoConversion::allAtOnce,
                  QStringLiteral("updateIdentity"), QList<int>{200});
}

QCoro::Task<std::optional<Identity>> IdentityService::upload(QByteArray method, QUrl url, Json identityJson,
                                                             QStringList photos, PhotoConversion conversion,
                                                             QString operation, QList<int> acceptedStatuses) {
    auto alive = _alive;
    auto api = _api;
    QList<MultipartField> fields{{QStringLiteral("identity"), dumpJson(identityJson), "application/json", {}}};
    fields.append(co_await photoUploadParts(photos, conversion));

    HttpRequest request;
    request.method = method;
    request.url = url;
    request.multipart = makeMultipartBody(fields);
    HttpResponse response;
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
        if (*alive) _cachedIdentity = identity;
        if (operation == QLatin1String("createIdentity"))
            Logger::debug(QStringLiteral("createIdentity: success, imageUrls=") + imageListText(identity));
        co_return identity;
    }
    if (response.status == 400) {
        Logger::error(operation + QStringLiteral(": 400 bad request body=") + response.bodyText());
        throw ApiError::fromResponse(response);
    }
    Logger::error(operation + QStringLiteral(": unexpected status ") + QString::number(response.status) +
                  QStringLiteral(" body=") + response.bodyText());
    co_return std::nullopt;
}

QCoro::Task<bool> IdentityService::purgeIdentity() {
    auto alive = _alive;
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::identityDelete);
        const HttpResponse response = co_await api->deleteResource(url);
        if (response.status != 200 && response.status != 204) co_return false;
        if (!*alive) co_return true;
        _cachedIdentity.reset();
        auto purge = _chat.purgeCachedHistories;
        if (purge) co_await purge();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> IdentityService::cancelPendingPhoto(QString reviewId) {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::photoReviews, reviewId);
        const HttpResponse response = co_await api->deleteResource(url);
        co_return response.status == 204;
    } catch (...) {
        Logger::error(QStringLiteral("cancelPendingPhoto failed"), currentExceptionText());
        co_return false;
    }
}

QCoro::Task<std::optional<Identity>> IdentityService::findRouletteMatch() {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::rouletteMatch);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return std::nullopt;
        co_return Identity::fromJson(parseJson(response.body));
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<MatchLikeStatus> IdentityService::getMatchLikeStatus(QString partnerIdentityId) {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::identityLikeStatus, partnerIdentityId);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return MatchLikeStatus{};
        const Json body = parseJson(response.body);
        if (!body.is_object()) co_return MatchLikeStatus{};
        co_return MatchLikeStatus{json::boolean(body, "liked_by_me"), json::boolean(body, "liked_by_partner")};
    } catch (...) {
        co_return MatchLikeStatus{};
    }
}

QCoro::Task<QList<IdentityLike>> IdentityService::getLikes() {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::identityLikes);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return QList<IdentityLike>{};
        const Json body = parseJson(response.body);
        if (!body.is_array()) co_return QList<IdentityLike>{};
        QList<IdentityLike> likes;
        for (const auto &item : body)
            likes.append(IdentityLike::fromJson(item));
        co_return likes;
    } catch (...) {
        co_return QList<IdentityLike>{};
    }
}

QCoro::Task<QList<BlockedUser>> IdentityService::getBlockedUsers() {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::usersBlocked);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return QList<BlockedUser>{};
        const Json body = parseJson(response.body);
        if (!body.is_array()) throw JsonTypeError("Blocked users: not an array");
        QList<BlockedUser> users;
        for (const auto &item : body)
            users.append(BlockedUser::fromJson(item));
        co_return users;
    } catch (...) {
        Logger::error(QStringLiteral("getBlockedUsers failed"), currentExceptionText());
        co_return QList<BlockedUser>{};
    }
}

QCoro::Task<bool> IdentityService::blockUser(QString identityId) {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::usersBlock, identityId, QStringLiteral("/block"));
        const HttpResponse response = co_await api->post(url);
        co_return response.status == 204;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> IdentityService::unblockUser(QString identityId) {
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::usersBlock, identityId, QStringLiteral("/block"));
        const HttpResponse response = co_await api->deleteResource(url);
        co_return response.status == 204;
    } catch (...) {
        Logger::error(QStringLiteral("unblockUser failed"), currentExceptionText());
        co_return false;
    }
}

void IdentityService::clearCaches() {
    _cachedIdentity.reset();
    if (_chat.clearCaches) _chat.clearCaches();
}

} // namespace cv
