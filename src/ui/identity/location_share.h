#pragma once
// Location sharing of the identity forms: switching it on asks for the
// location permission and fetches a position; any failure switches it off
// again and reports "blocked". The platform is reached through
// LocationSource, so tests and machines without a location service give
// plain answers.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "util/lifetime_guard.h"

namespace cv::identity {

enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
};

class LocationSource {
public:
    static constexpr qint64 kCurrentPositionTimeoutMs = 10'000;
    virtual ~LocationSource() = default;
    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // None when the platform knows no position (failures may also raise).
    virtual QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() = 0;
    // The best position within `timeoutMs`; raises when there is none.
    virtual QCoro::Task<GeoPosition> currentPosition(qint64 timeoutMs) = 0;
    // Opens the system's location settings (best effort).
    virtual void openLocationSettings() {}
};

// A source that never has a position: every request ends "blocked".
class UnavailableLocationSource final : public LocationSource {
public:
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override;
    QCoro::Task<GeoPosition> currentPosition(qint64 timeoutMs) override;
};

enum class LocationShareOutcome { enabled, blocked, disabled };

// The switch and the coordinates; `notify` tells the owning controller's
// listeners after each change.
class LocationShare {
public:
    static constexpr const char *kBlockedMessage =
        "Location access is off. Enable location for this app in your settings.";

    // `sharing`: the switch's starting state (an edited identity may share
    // already); coordinates come only once it is switched on here.
    LocationShare(std::shared_ptr<LocationSource> source, std::function<void()> notify, bool sharing = false);
    ~LocationShare();
    LocationShare(const LocationShare &) = delete;
    LocationShare &operator=(const LocationShare &) = delete;

    bool shareLocation() const { return _share; }
    // Both absent whenever sharing is off.
    std::optional<double> latitude() const { return _latitude; }
    std::optional<double> longitude() const { return _longitude; }
    LocationSource *source() const { return _source.get(); }

    // Never raises: every failure is "blocked".
    QCoro::Task<LocationShareOutcome> setShareLocation(bool on);

private:
    QCoro::Task<bool> _prefetchLocation();
    void _clearCoordinates();

    std::shared_ptr<LocationSource> _source;
    std::function<void()> _notify;
    bool _share = false;
    std::optional<double> _latitude;
    std::optional<double> _longitude;
    LifetimeGuard _lifetime;
};

} // namespace cv::identity
