#pragma once
// "data/capture.so" beside the executable: voice recording over Qt
// Multimedia and the position over Qt Positioning. Linked into the
// executable they cost every start fourteen more shared libraries (PulseAudio
// and its codecs among them) to load and bind before the first frame, and
// about 1.5 MB of resident memory, although most sessions never record; so
// the module is opened the first time one of its plugins is used.

#include <QLibrary>
#include <QString>
#include <memory>

#include "platform/audio_recorder_plugin.h"
#include "platform/geolocation_plugin.h"

namespace cv::runner {

QString defaultCaptureModulePath();

class CaptureModule {
public:
    explicit CaptureModule(QString path = defaultCaptureModulePath());

    // A new plugin of the module, loading it on the first call; null when the
    // module cannot be loaded or lacks the factory (then there is no
    // recording, and no position).
    std::unique_ptr<platform::AudioRecorderPlugin> makeAudioRecorder();
    std::unique_ptr<platform::GeolocationPlugin> makeGeolocation();

private:
    QFunctionPointer _resolve(const char *name);

    QLibrary _library;
};

} // namespace cv::runner
