#include "runner/plugins/capture_module.h"

#include <QCoreApplication>
#include <QDir>

#include "runner/plugins/capture/capture_entry_points.h"

namespace cv::runner {

QString defaultCaptureModulePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/capture.so"));
}

// QLibrary never unloads on destruction, so the plugins made here may outlive
// this object.
CaptureModule::CaptureModule(QString path) : _library(std::move(path)) {}

QFunctionPointer CaptureModule::_resolve(const char *name) {
    // load() is a no-op once loaded and fails fast again when it failed.
    if (!_library.isLoaded() && !_library.load()) return nullptr;
    return _library.resolve(name);
}

std::unique_ptr<platform::AudioRecorderPlugin> CaptureModule::makeAudioRecorder() {
    const auto make = reinterpret_cast<capture_entry::MakeAudioRecorder>(_resolve(capture_entry::kMakeAudioRecorder));
    return std::unique_ptr<platform::AudioRecorderPlugin>(make ? make() : nullptr);
}

std::unique_ptr<platform::GeolocationPlugin> CaptureModule::makeGeolocation() {
    const auto make = reinterpret_cast<capture_entry::MakeGeolocation>(_resolve(capture_entry::kMakeGeolocation));
    return std::unique_ptr<platform::GeolocationPlugin>(make ? make() : nullptr);
}

} // namespace cv::runner
