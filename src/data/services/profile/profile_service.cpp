#include "data/services/profile/profile_service.h"

#include "data/services/api/api_error.h"
#include "data/services/api/api_url.h"
#include "data/services/api/multipart_body.h"
#include "data/services/core/logger.h"
#include "data/services/identity/photo_upload_parts.h"
#include "util/async.h"

namespace cv {

QCoro::Task<std::optional<Profile>> ProfileService::getProfile() {
    auto alive = _alive;
    auto api = _api;
    try {
        const QUrl url = apiUrl(ApiEndpoint::profile);
        const HttpResponse response = co_await api->get(url);
        if (response.status != 200) co_return std::nullopt;
        Profile profile = Profile::fromJson(parseJson(response.body));
        if (*alive) _profile = profile;
        co_return profile;
    } catch (...) {
        Logger::error(QStringLiteral("getProfile failed"), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<Profile>> ProfileService::saveProfile(QString name, std::optional<qint64> age,
                                                                QStringList imageOrder, QStringList newPhotos) {
    auto alive = _alive;
    auto api = _api;
    try {
        Json body = Json::object();
        body["name"] = name;
        if (age) body["age"] = *age;
        Json order = Json::array();
        for (const auto &entry : imageOrder)
            order.push_back(entry);
        body["image_order"] = order;
        QList<MultipartField> fields{{QStringLiteral("profile"), dumpJson(body), "application/json", {}}};
        fields.append(co_await photoUploadParts(newPhotos, PhotoConversion::oneAfterAnother));

        HttpRequest request;
        request.method = "PUT";
        request.url = apiUrl(ApiEndpoint::profile);
        request.multipart = makeMultipartBody(fields);
        const HttpResponse response = co_await api->send(request);
        if (response.status == 200) {
            Profile profile = Profile::fromJson(parseJson(response.body));
            if (*alive) _profile = profile;
            co_return profile;
        }
        if (response.status >= 400 && response.status < 500) throw ApiError::fromResponse(response);
        Logger::error(QStringLiteral("saveProfile: unexpected status ") + QString::number(response.status) +
                      QStringLiteral(" body=") + response.bodyText());
        co_return std::nullopt;
    } catch (const ApiError &) {
        throw;
    } catch (...) {
        Logger::error(QStringLiteral("saveProfile failed"), currentExceptionText());
        co_return std::nullopt;
    }
}

QCoro::Task<bool> ProfileService::cancelPendingPhoto(QString reviewId) {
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

} // namespace cv
