#pragma once
// The location source over Qt Positioning. Without a positioning backend (no
// location service on the machine) the permission reads "denied" and every
// position request raises, which the forms show as location "blocked".

#include <QPointer>
#include <functional>
#include <memory>

#include "platform/geolocation_plugin.h"

class QGeoPositionInfoSource;

namespace cv::runner {

class QtGeolocation final : public platform::GeolocationPlugin {
public:
    // Makes the positioning source (none: the default of Qt Positioning).
    using SourceFactory = std::function<QGeoPositionInfoSource *()>;
    // Starts a program that opens the location settings; false when it could not start.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    explicit QtGeolocation(SourceFactory factory = {}, Launcher launcher = {});
    ~QtGeolocation() override;

    QCoro::Task<platform::LocationPermission> checkPermission() override;
    QCoro::Task<platform::LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<platform::GeoPosition>> lastKnownPosition() override;
    QCoro::Task<platform::GeoPosition> currentPosition(qint64 timeoutMs) override;
    bool openLocationSettings() override;

private:
    QGeoPositionInfoSource *_source();

    SourceFactory _factory;
    Launcher _launcher;
    bool _sourceTried = false;
    std::unique_ptr<QGeoPositionInfoSource> _positions;
};

} // namespace cv::runner
