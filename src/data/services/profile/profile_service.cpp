/*
 * Reads the person's profile, saves it together with new photos in one multipart request, and
 * withdraws a pending photo. A successful read or save replaces the remembered profile, after a
 * check of the lifetime token taken before the first wait; a failed one leaves it as it was.
 * getProfile and loadProfile ask the same endpoint, but only the second tells a missing profile
 * from a failed read.
 */
#include "data/services/profile/profile_service.h"

#include "data/services/api/api_error.h"
#include "data/services/api/api_url.h"
#include "data/services/api/multipart_body.h"
#include "data/services/api/rest_call.h"
#include "data/services/core/logger.h"
#include "data/services/identity/photo_upload_parts.h"
#include "util/async.h"

namespace cv {

QCoro::Task<std::optional<Profile>> ProfileService::getProfile() {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    const std::optional<Profile> profile = co_await fetchRecord<Profile>(
        *api, apiUrl(ApiEndpoint::profile), {QStringLiteral("getProfile")}, Profile::fromJson);
    if (profile && lifetime.alive()) _profile = profile;
    co_return profile;
}

QCoro::Task<ProfileLoad> ProfileService::loadProfile() {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    try {
        const HttpResponse response = co_await api->send(restRequest("GET", apiUrl(ApiEndpoint::profile)));
        // A normal answer for a person without a profile, so it is not logged as an error.
        if (response.status == 404) co_return ProfileLoad{ProfileLoad::Status::none, std::nullopt};
        if (response.status != 200) {
            Logger::error(QStringLiteral("getProfile failed with status %1").arg(response.status));
            // A default ProfileLoad has the status failed and no profile.
            co_return ProfileLoad{};
        }
        const Profile profile = Profile::fromJson(parseJson(response.body));
        if (lifetime.alive()) _profile = profile;
        co_return ProfileLoad{ProfileLoad::Status::loaded, profile};
    } catch (...) {
        Logger::error(QStringLiteral("getProfile failed"), currentExceptionText());
        co_return ProfileLoad{};
    }
}

QCoro::Task<std::optional<Profile>> ProfileService::saveProfile(QString name, std::optional<qint64> age,
                                                                QStringList imageOrder, QStringList newPhotos) {
    const LifetimeToken lifetime = _lifetime.token();
    auto api = _api;
    try {
        Json body = Json::object();
        body["name"] = name;
        // An unknown age is left out of the body, not sent as null.
        if (age) body["age"] = *age;
        // Starts as an array so that an empty order is sent as [] and not as null.
        Json order = Json::array();
        for (const auto &entry : imageOrder)
            order.push_back(entry);
        body["image_order"] = order;
        QList<MultipartField> fields{{QStringLiteral("profile"), dumpJson(body), "application/json", {}}};
        // The photos follow the JSON part in list order: with the order [url, "__new__",
        // "__new__"], the first new photo takes the second place and the next one the third.
        fields.append(co_await photoUploadParts(newPhotos, PhotoConversion::oneAfterAnother));

        HttpRequest request = restRequest("PUT", apiUrl(ApiEndpoint::profile));
        request.multipart = makeMultipartBody(fields);
        const RestCall call{QStringLiteral("saveProfile"), {200}, ClientErrors::raise};
        const std::optional<Profile> profile =
            co_await requestRecord<Profile>(*api, std::move(request), call, Profile::fromJson);
        if (profile && lifetime.alive()) _profile = profile;
        co_return profile;
    } catch (const ApiError &) {
        // Passes a 4xx answer on to the caller; without this clause the catch-all below would turn
        // it into none.
        throw;
    } catch (...) {
        // The photos could not be prepared.
        Logger::error(QStringLiteral("saveProfile failed"), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ProfileService::cancelPendingPhoto(QString reviewId) {
    auto api = _api;
    // Only 204 counts as success. The remembered profile is not changed here, so its pending
    // images stay as last read.
    co_return co_await sendExpecting(*api, restRequest("DELETE", apiUrl(ApiEndpoint::photoReviews, reviewId)),
                                     {QStringLiteral("cancelPendingPhoto"), {204}});
}

} // namespace cv
