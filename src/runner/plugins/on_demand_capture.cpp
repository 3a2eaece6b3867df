/*
 * Puts off making the real recorder and location source until a call needs them. Private accessors
 * ask the shared module once and keep its answer; when that is null, calls give a plain fallback
 * result, except currentPosition, whose task raises PositionUnavailable. Nothing here locks, so
 * calls on one object must not overlap across threads.
 */
#include "runner/plugins/on_demand_capture.h"

namespace cv::runner {

namespace {

// Wraps a fallback value in a task, so both arms of the conditionals below have the same type.
template <typename T> QCoro::Task<T> ready(T value) { co_return value; }

// Never returns; the declared type lets noPosition use the call in its co_return, so the error
// reaches whoever awaits the task.
platform::GeoPosition unavailablePosition() { throw platform::PositionUnavailable("No location service"); }

// Raises inside the task, as the real source does.
QCoro::Task<platform::GeoPosition> noPosition() { co_return unavailablePosition(); }

} // namespace

OnDemandAudioRecorder::OnDemandAudioRecorder(std::shared_ptr<CaptureModule> module) : _module(std::move(module)) {}

OnDemandAudioRecorder::~OnDemandAudioRecorder() = default;

// _made is kept apart from _real so that a null answer is remembered too and the module is not
// asked again. The caller gets a borrowed pointer.
platform::AudioRecorderPlugin *OnDemandAudioRecorder::_recorder() {
    if (!_made) {
        _made = true;
        _real = _module->makeAudioRecorder();
    }
    return _real.get();
}

QCoro::Task<bool> OnDemandAudioRecorder::hasPermission() {
    platform::AudioRecorderPlugin *recorder = _recorder();
    return recorder ? recorder->hasPermission() : ready(false);
}

QCoro::Task<bool> OnDemandAudioRecorder::start(QString path) {
    platform::AudioRecorderPlugin *recorder = _recorder();
    return recorder ? recorder->start(std::move(path)) : ready(false);
}

// Neither of these needs the module before anything was recorded.
QCoro::Task<std::optional<QString>> OnDemandAudioRecorder::stop() {
    return _real ? _real->stop() : ready(std::optional<QString>());
}

void OnDemandAudioRecorder::cancel() {
    if (_real) _real->cancel();
}

// Looks at _real directly: a query must not make the recorder, and before the first use nothing
// can be recording.
bool OnDemandAudioRecorder::isRecording() const { return _real && _real->isRecording(); }

OnDemandGeolocation::OnDemandGeolocation(std::shared_ptr<CaptureModule> module) : _module(std::move(module)) {}

OnDemandGeolocation::~OnDemandGeolocation() = default;

// Same pattern as _recorder: one request to the module, with a null answer kept.
platform::GeolocationPlugin *OnDemandGeolocation::_location() {
    if (!_made) {
        _made = true;
        _real = _module->makeGeolocation();
    }
    return _real.get();
}

// Even this check makes the real source, since only that knows the permission.
QCoro::Task<platform::LocationPermission> OnDemandGeolocation::checkPermission() {
    platform::GeolocationPlugin *location = _location();
    return location ? location->checkPermission() : ready(platform::LocationPermission::denied);
}

QCoro::Task<platform::LocationPermission> OnDemandGeolocation::requestPermission() {
    platform::GeolocationPlugin *location = _location();
    return location ? location->requestPermission() : ready(platform::LocationPermission::denied);
}

// Without a source the answer is an empty optional, not an error as in currentPosition.
QCoro::Task<std::optional<platform::GeoPosition>> OnDemandGeolocation::lastKnownPosition() {
    platform::GeolocationPlugin *location = _location();
    return location ? location->lastKnownPosition() : ready(std::optional<platform::GeoPosition>());
}

QCoro::Task<platform::GeoPosition> OnDemandGeolocation::currentPosition(qint64 timeoutMs) {
    platform::GeolocationPlugin *location = _location();
    return location ? location->currentPosition(timeoutMs) : noPosition();
}

// False also when there is no source whose settings could be opened.
bool OnDemandGeolocation::openLocationSettings() {
    platform::GeolocationPlugin *location = _location();
    return location && location->openLocationSettings();
}

} // namespace cv::runner
