/*
 * Keeps a location switch and its coordinates in step across coroutine suspensions.
 * setShareLocation turns the switch on, awaits _prefetchLocation, then confirms the switch or
 * takes it back. Both coroutines take a lifetime token before they suspend, since the object may
 * be destroyed while they wait; once the token is dead, only locals may be touched.
 */
#include "ui/identity/location_share.h"

#include <stdexcept>

namespace cv::identity {

QCoro::Task<LocationPermission> UnavailableLocationSource::checkPermission() {
    co_return LocationPermission::unableToDetermine;
}

QCoro::Task<LocationPermission> UnavailableLocationSource::requestPermission() {
    co_return LocationPermission::unableToDetermine;
}

QCoro::Task<std::optional<GeoPosition>> UnavailableLocationSource::lastKnownPosition() { co_return std::nullopt; }

QCoro::Task<GeoPosition> UnavailableLocationSource::currentPosition(qint64 timeoutMs) {
    // The co_return below makes this a coroutine, so the exception is kept in the task and
    // surfaces at the caller's co_await.
    if (timeoutMs >= 0) throw std::runtime_error("No location service");
    co_return GeoPosition{};
}

LocationShare::LocationShare(std::shared_ptr<LocationSource> source, std::function<void()> notify, bool sharing)
    : _source(source ? std::move(source) : std::make_shared<UnavailableLocationSource>()), _notify(std::move(notify)),
      _share(sharing) {}

LocationShare::~LocationShare() { _lifetime.expire(); }

void LocationShare::_clearCoordinates() {
    _latitude.reset();
    _longitude.reset();
}

QCoro::Task<LocationShareOutcome> LocationShare::setShareLocation(bool on) {
    const LifetimeToken lifetime = _lifetime.token();
    if (!on) {
        _share = false;
        _clearCoordinates();
        _notify();
        co_return LocationShareOutcome::disabled;
    }
    // The switch shows on while the position is fetched.
    _share = true;
    _notify();
    const bool fetched = co_await _prefetchLocation();
    if (!lifetime.alive()) co_return fetched ? LocationShareOutcome::enabled : LocationShareOutcome::blocked;
    // _prefetchLocation stores a position without looking at _share, so it is cleared again here.
    // The call that switched off has already notified.
    if (!_share) {
        // Switched off while the position was fetched: off wins.
        _clearCoordinates();
        co_return LocationShareOutcome::disabled;
    }
    if (fetched) {
        _notify();
        co_return LocationShareOutcome::enabled;
    }
    _share = false;
    _clearCoordinates();
    _notify();
    co_return LocationShareOutcome::blocked;
}

QCoro::Task<bool> LocationShare::_prefetchLocation() {
    const LifetimeToken lifetime = _lifetime.token();
    // The source outlives this frame even when the form is closed meanwhile.
    const std::shared_ptr<LocationSource> source = _source;
    std::optional<GeoPosition> position;
    try {
        LocationPermission permission = co_await source->checkPermission();
        // Only a plain denied leads to a request; deniedForever and unableToDetermine go straight
        // to the refusal below.
        if (permission == LocationPermission::denied) permission = co_await source->requestPermission();
        if (permission != LocationPermission::whileInUse && permission != LocationPermission::always) {
            if (lifetime.alive()) _clearCoordinates();
            co_return false;
        }
        try {
            position = co_await source->lastKnownPosition();
        } catch (const std::exception &) {
            // The last known position is only a shortcut: ask for a current one.
            position.reset();
        }
        // Reached when no last position is known or asking for it threw. A throw from here lands
        // in the outer catch and ends as no position.
        if (!position) position = co_await source->currentPosition(LocationSource::kCurrentPositionTimeoutMs);
    } catch (const std::exception &) {
        position.reset();
    }
    if (!lifetime.alive()) co_return position.has_value();
    if (!position) {
        _clearCoordinates();
        co_return false;
    }
    _latitude = position->latitude;
    _longitude = position->longitude;
    co_return true;
}

} // namespace cv::identity
