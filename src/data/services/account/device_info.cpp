/*
 * Turns one JSON device entry into a DeviceInfo and picks a readable name for it. Only the id is
 * indispensable; the other texts and times may be absent, and displayName() falls back step by
 * step from model to platform to id.
 */
#include "data/services/account/device_info.h"

namespace cv {

namespace {
// An absent or unparsable time gives none; a value of another type fails.
std::optional<DateTime> optionalTime(const Json &json, const char *key) {
    const auto text = json::optionalString(json, key);
    return text ? DateTime::parse(*text) : std::nullopt;
}
} // namespace

DeviceInfo DeviceInfo::fromJson(const Json &json) {
    if (!json.is_object()) throw JsonTypeError("DeviceInfo: not an object");
    DeviceInfo device;
    const auto id = json::optionalString(json, "device_id");
    // Only absence is refused here; an empty id passes.
    if (!id) throw JsonTypeError("DeviceInfo: device_id missing");
    device.deviceId = *id;
    device.platform = json::optionalString(json, "platform");
    device.deviceModel = json::optionalString(json, "device_model");
    device.deviceManufacturer = json::optionalString(json, "device_manufacturer");
    device.osName = json::optionalString(json, "os_name");
    device.osVersion = json::optionalString(json, "os_version");
    (void)json::optionalString(json, "app_version");
    device.createdAt = optionalTime(json, "created_at");
    device.firstLinkedAt = optionalTime(json, "first_linked_at");
    device.lastSeen = optionalTime(json, "last_seen");
    device.isCurrent = json::boolean(json, "is_current");
    return device;
}

QString DeviceInfo::displayName() const {
    if (deviceModel && !deviceModel->isEmpty()) {
        if (!deviceManufacturer || deviceManufacturer->isEmpty()) return *deviceModel;
        // Avoids naming the maker twice, whatever the case: maker "ABC" with model "abc 10" shows
        // "abc 10", but with model "X10" it shows "ABC X10".
        if (deviceModel->toLower().contains(deviceManufacturer->toLower())) return *deviceModel;
        return *deviceManufacturer + QLatin1Char(' ') + *deviceModel;
    }
    // Only the first letter changes, so "linux" becomes "Linux".
    if (platform && !platform->isEmpty()) return platform->left(1).toUpper() + platform->mid(1);
    if (deviceId.size() <= 6) return deviceId;
    // A longer id is cut to its tail: "abcdef123456" shows as "…123456".
    return QStringLiteral("…") + deviceId.right(6);
}

} // namespace cv
