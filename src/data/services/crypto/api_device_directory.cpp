/*
 * Answers who the devices and the own account are, from the REST client and the device identity.
 * The account's uuid is the one value kept here, in a state object that the coroutines share with
 * the directory.
 */
#include "data/services/crypto/api_device_directory.h"

#include <QUrl>

#include "config/app_config.h"
#include "data/services/core/logger.h"

namespace cv::crypto {

QCoro::Task<QStringList> ApiDeviceDirectory::fetchDeviceIds(QString userUuid) {
    // The coroutine holds its own reference, so the state outlives the directory if that is
    // destroyed during the await.
    auto state = _state;
    const QUrl url(AppConfig::baseUrl() + QStringLiteral("/api/v1/keys/") +
                   QString::fromLatin1(QUrl::toPercentEncoding(userUuid)) + QStringLiteral("/devices"));
    const HttpResponse response = co_await state->api->get(url);
    QStringList ids;
    // A refused request looks the same as a user without devices, whereas a 200 answer that is not
    // a list throws.
    if (response.status != 200) co_return ids;
    const Json body = parseJson(response.body);
    if (!body.is_array()) throw JsonTypeError("Device list must be a JSON list");
    for (const Json &item : body)
        ids << (item.is_string() ? QString::fromStdString(item.get<std::string>()) : json::scalarText(item));
    co_return ids;
}

QCoro::Task<std::optional<QString>> ApiDeviceDirectory::ownUserUuid() {
    auto state = _state;
    if (state->ownUuid) {
        std::optional<QString> cached = state->ownUuid;
        co_return cached;
    }
    try {
        const HttpResponse response = co_await state->api->get(AppConfig::url(ApiEndpoint::keysUpload));
        if (response.status == 200) {
            const auto body = tryParseJson(response.body);
            if (body && body->is_object()) state->ownUuid = json::idText(*body, "user_uuid");
        }
    } catch (const std::exception &error) {
        // Unknown for now; the next call asks again.
        Logger::debug(QStringLiteral("DeviceDirectory: own user id not known yet: ") + QString::fromUtf8(error.what()));
    }
    // After a failed attempt this is empty and nothing has been cached, so callers must cope with
    // an unknown uuid.
    std::optional<QString> uuid = state->ownUuid;
    co_return uuid;
}

QCoro::Task<QString> ApiDeviceDirectory::ownDeviceId() {
    auto state = _state;
    QString id = co_await state->identity->ensure();
    co_return id;
}

std::optional<QString> ApiDeviceDirectory::cachedDeviceId() const { return _state->identity->cachedId(); }

} // namespace cv::crypto
