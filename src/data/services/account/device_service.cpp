/*
 * Sends the device and account requests through the shared API client and reduces each answer to a
 * list or a yes or no by its status code. Exceptions are not caught here, so they travel to
 * whoever awaits the call.
 */
#include "data/services/account/device_service.h"

#include "config/app_config.h"
#include "data/services/api/api_url.h"

namespace cv {

QCoro::Task<QList<DeviceInfo>> DeviceService::listDevices() {
    std::optional<QList<DeviceInfo>> devices = co_await fetchDevices();
    // Here a refused request and an account without devices look alike; fetchDevices() keeps them
    // apart.
    co_return devices.value_or(QList<DeviceInfo>{});
}

QCoro::Task<std::optional<QList<DeviceInfo>>> DeviceService::fetchDevices() {
    // The local copy holds the client alive across the suspension, even if this service is
    // destroyed meanwhile.
    auto api = _api;
    const QUrl url = AppConfig::url(ApiEndpoint::devices);
    const HttpResponse response = co_await api->get(url);
    if (response.status != 200) co_return std::nullopt;
    QList<DeviceInfo> devices;
    const Json body = parseJson(response.body);
    if (!body.is_array()) throw JsonTypeError("Device list is not an array");
    // One malformed entry throws and discards the whole list.
    for (const auto &item : body)
        devices.append(DeviceInfo::fromJson(item));
    co_return devices;
}

QCoro::Task<bool> DeviceService::revokeDevice(QString deviceId) {
    auto api = _api;
    const QUrl url = apiUrl(ApiEndpoint::devices, deviceId);
    const HttpResponse response = co_await api->deleteResource(url);
    co_return response.status == 204;
}

QCoro::Task<bool> DeviceService::deleteAccount() {
    auto api = _api;
    const QUrl url = AppConfig::url(ApiEndpoint::accountDelete);
    const HttpResponse response = co_await api->deleteResource(url);
    co_return response.status == 204;
}

} // namespace cv
