#pragma once
// The identity forms' reach into the platform: the location source over the
// geolocation plugin and the photo picker over the file selector plugin.
// Without a plugin the forms still work: no location ("blocked") and a
// picker that picks nothing.

#include <QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "platform/file_selector_plugin.h"
#include "platform/geolocation_plugin.h"
#include "platform/plugin_registry.h"
#include "ui/identity/location_share.h"

namespace cv::identity {

class GeolocationSource final : public LocationSource {
public:
    explicit GeolocationSource(std::shared_ptr<platform::GeolocationPlugin> plugin);

    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override;
    QCoro::Task<GeoPosition> currentPosition(qint64 timeoutMs) override;
    void openLocationSettings() override;

private:
    std::shared_ptr<platform::GeolocationPlugin> _plugin;
};

// The geolocation plugin of `registry` as a location source; a source that
// never has a position when the plugin is missing or unavailable.
std::shared_ptr<LocationSource> locationSourceFrom(const platform::PluginRegistry &registry);

// The form's picker over the file selector plugin of `registry`: several
// images at once. The size limit is the upload's: it scales every photo it
// sends. Picks nothing when the plugin is missing or unavailable.
std::function<QCoro::Task<QStringList>(int maxPixels)> imagePickerFrom(const platform::PluginRegistry &registry);

} // namespace cv::identity
