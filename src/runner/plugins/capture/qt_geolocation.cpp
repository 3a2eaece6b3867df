/*
 * Answers permission and position queries from one positioning source, created at first use and
 * kept for the object's life. Permission is inferred from whether that source exists. A position
 * is either the source's last known one or a fresh one, awaited through a Deferred that the
 * source's signals settle. Opening the settings goes through the launcher and does not touch the
 * source.
 */
#include "runner/plugins/capture/qt_geolocation.h"

#include <QGeoPositionInfoSource>
#include <QProcess>

#include "util/deferred.h"

namespace cv::runner {

namespace {

bool startDetachedProgram(const QString &program, const QStringList &arguments) {
    return QProcess::startDetached(program, arguments);
}

platform::GeoPosition toPosition(const QGeoPositionInfo &info) {
    return {info.coordinate().latitude(), info.coordinate().longitude()};
}

// Throws and catches on the spot because reject takes an exception pointer; the waiting coroutine
// then meets PositionUnavailable at its co_await.
void failWith(Deferred<platform::GeoPosition> &result, const char *reason) {
    try {
        throw platform::PositionUnavailable(reason);
    } catch (...) {
        result.reject(std::current_exception());
    }
}

} // namespace

QtGeolocation::QtGeolocation(SourceFactory factory, Launcher launcher)
    : _factory(std::move(factory)), _launcher(launcher ? std::move(launcher) : Launcher(startDetachedProgram)) {}

QtGeolocation::~QtGeolocation() = default;

QGeoPositionInfoSource *QtGeolocation::_source() {
    // The flag, not the pointer, records the attempt, so a null result is remembered too and
    // creation is not tried again.
    if (!_sourceTried) {
        _sourceTried = true;
        _positions.reset(_factory ? _factory() : QGeoPositionInfoSource::createDefaultSource(nullptr));
    }
    return _positions.get();
}

QCoro::Task<platform::LocationPermission> QtGeolocation::checkPermission() {
    // Qt 6.4 has no permission API: a working source is the permission.
    co_return _source() ? platform::LocationPermission::whileInUse : platform::LocationPermission::denied;
}

QCoro::Task<platform::LocationPermission> QtGeolocation::requestPermission() { return checkPermission(); }

QCoro::Task<std::optional<platform::GeoPosition>> QtGeolocation::lastKnownPosition() {
    QGeoPositionInfoSource *source = _source();
    if (!source) co_return std::nullopt;
    const QGeoPositionInfo info = source->lastKnownPosition();
    if (!info.isValid()) co_return std::nullopt;
    co_return toPosition(info);
}

QCoro::Task<platform::GeoPosition> QtGeolocation::currentPosition(qint64 timeoutMs) {
    QGeoPositionInfoSource *source = _source();
    Deferred<platform::GeoPosition> result;
    if (!source) {
        failWith(result, "No location service");
        co_return co_await result;
    }
    // Connected before requestUpdate, so an answer given during that call is not missed. An
    // invalid position is ignored and the wait goes on; a timeout arrives through errorOccurred.
    auto update = QObject::connect(source, &QGeoPositionInfoSource::positionUpdated,
                                   [result](const QGeoPositionInfo &info) mutable {
                                       if (info.isValid()) result.resolve(toPosition(info));
                                   });
    auto error = QObject::connect(source, &QGeoPositionInfoSource::errorOccurred,
                                  [result](QGeoPositionInfoSource::Error) mutable {
                                      failWith(result, "The location service reported an error");
                                  });
    source->requestUpdate(static_cast<int>(timeoutMs));
    try {
        const platform::GeoPosition position = co_await result;
        // Both connections are dropped on success and on failure, since the source outlives this
        // request and would keep calling these lambdas during later ones.
        QObject::disconnect(update);
        QObject::disconnect(error);
        co_return position;
    } catch (...) {
        QObject::disconnect(update);
        QObject::disconnect(error);
        throw;
    }
}

bool QtGeolocation::openLocationSettings() {
    // The desktops' own settings first, then the privacy pages they share.
    const std::pair<const char *, QStringList> candidates[] = {
        {"gnome-control-center", {QStringLiteral("location")}},
        {"systemsettings", {QStringLiteral("kcm_location")}},
        {"xdg-open", {QStringLiteral("settings://privacy/location")}},
    };
    // With the default launcher, true means only that the program started, not that it found the
    // page.
    for (const auto &[program, arguments] : candidates)
        if (_launcher(QString::fromLatin1(program), arguments)) return true;
    return false;
}

} // namespace cv::runner
