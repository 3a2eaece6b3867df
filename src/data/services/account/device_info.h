#pragma once
// One device linked to the account, as the server lists it; read only.

#include <QString>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace cv {

struct DeviceInfo {
    QString deviceId;
    std::optional<QString> platform;
    std::optional<QString> deviceModel;
    std::optional<QString> deviceManufacturer;
    std::optional<QString> osName;
    std::optional<QString> osVersion;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> firstLinkedAt;
    std::optional<DateTime> lastSeen;
    bool isCurrent = false;

    // "device_id" is required; "app_version" must be a text or null and is not kept.
    static DeviceInfo fromJson(const Json &json);
    // The name the linked-devices screen shows.
    QString displayName() const;
};

} // namespace cv
