/*
 * Adapts two optional platform plugins to the types the identity forms use. The factory functions
 * at the end look each plugin up in a registry: the location one chooses between a plugin-backed
 * source and a fallback, the picker one returns a callable that copes with a missing plugin when
 * it is called. The awaited location calls pass their results through the fromPlatform overloads,
 * so the plugin's own types stay out of the forms.
 */
#include "ui/identity/identity_platform.h"

#include "data/services/core/logger.h"

namespace cv::identity {

namespace {

LocationPermission fromPlatform(platform::LocationPermission permission) {
    switch (permission) {
    case platform::LocationPermission::denied:
        return LocationPermission::denied;
    case platform::LocationPermission::deniedForever:
        return LocationPermission::deniedForever;
    case platform::LocationPermission::whileInUse:
        return LocationPermission::whileInUse;
    case platform::LocationPermission::always:
        return LocationPermission::always;
    case platform::LocationPermission::unableToDetermine:
        return LocationPermission::unableToDetermine;
    }
    // Reached only by a value outside the named enumerators; it counts as undeterminable.
    return LocationPermission::unableToDetermine;
}

GeoPosition fromPlatform(const platform::GeoPosition &position) { return {position.latitude, position.longitude}; }

// Takes the pointer by value so the coroutine frame owns a share of the plugin while it is
// suspended.
QCoro::Task<QStringList> pickWith(std::shared_ptr<platform::FileSelectorPlugin> plugin) {
    if (!plugin) co_return QStringList();
    co_return co_await plugin->pickImages(true);
}

} // namespace

GeolocationSource::GeolocationSource(std::shared_ptr<platform::GeolocationPlugin> plugin)
    : _plugin(std::move(plugin)) {}

QCoro::Task<LocationPermission> GeolocationSource::checkPermission() {
    co_return fromPlatform(co_await _plugin->checkPermission());
}

QCoro::Task<LocationPermission> GeolocationSource::requestPermission() {
    co_return fromPlatform(co_await _plugin->requestPermission());
}

QCoro::Task<std::optional<GeoPosition>> GeolocationSource::lastKnownPosition() {
    const std::optional<platform::GeoPosition> position = co_await _plugin->lastKnownPosition();
    if (!position) co_return std::nullopt;
    co_return fromPlatform(*position);
}

QCoro::Task<GeoPosition> GeolocationSource::currentPosition(qint64 timeoutMs) {
    co_return fromPlatform(co_await _plugin->currentPosition(timeoutMs));
}

void GeolocationSource::openLocationSettings() {
    if (!_plugin->openLocationSettings()) Logger::error(QStringLiteral("No location settings could be opened."));
}

std::shared_ptr<LocationSource> locationSourceFrom(const platform::PluginRegistry &registry) {
    if (auto plugin = registry.find<platform::GeolocationPlugin>())
        return std::make_shared<GeolocationSource>(std::move(plugin));
    return std::make_shared<UnavailableLocationSource>();
}

std::function<QCoro::Task<QStringList>(int)> imagePickerFrom(const platform::PluginRegistry &registry) {
    std::shared_ptr<platform::FileSelectorPlugin> plugin = registry.find<platform::FileSelectorPlugin>();
    // The lambda is no coroutine itself: it hands its capture to pickWith, so a pick in progress
    // survives the destruction of this function object.
    return [plugin](int) { return pickWith(plugin); };
}

} // namespace cv::identity
