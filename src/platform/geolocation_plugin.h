#pragma once
// The device's position. A machine without a location service answers
// "denied" and raises for a position, which the identity forms show as
// location "blocked".

#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/plugin_names.h"
#include "platform/plugin_registry.h"

namespace cv::platform {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const GeoPosition &) const = default;
};

// Raised when no position can be had (no service, an error, the time limit).
class PositionUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GeolocationPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kGeolocation;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // The desktop asks no question of its own: the answer of checkPermission.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // None when the service knows no position yet.
    virtual QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() = 0;
    // The position within `timeoutMs`; raises PositionUnavailable otherwise.
    virtual QCoro::Task<GeoPosition> currentPosition(qint64 timeoutMs) = 0;
    // Opens the system's location settings; false when none could be opened.
    virtual bool openLocationSettings() = 0;
};

} // namespace cv::platform
