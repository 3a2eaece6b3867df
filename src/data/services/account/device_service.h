#pragma once
// The devices linked to the account, and deleting the account. Failures of
// the requests reach the caller (the screens tell an unreachable server apart).

#include <QList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/device_info.h"
#include "data/services/api/api_client.h"

namespace cv {

class DeviceService {
public:
    explicit DeviceService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    // In the server's order; any status but 200 gives the empty list.
    QCoro::Task<QList<DeviceInfo>> listDevices();
    // The same list, but none for any status but 200, so a screen never
    // takes a refused request for an account without devices.
    QCoro::Task<std::optional<QList<DeviceInfo>>> fetchDevices();
    // True on 204.
    QCoro::Task<bool> revokeDevice(QString deviceId);
    // True on 204.
    QCoro::Task<bool> deleteAccount();

private:
    std::shared_ptr<ApiClient> _api;
};

} // namespace cv
