#pragma once
// Records voice messages from the default audio input as AAC-LC in an MPEG-4
// file (96 kbit/s, 44.1 kHz, stereo). The caller names the file, inside the
// instance's private media folder; the recording is made owner-only.

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/plugin_names.h"
#include "platform/plugin_registry.h"

namespace cv::platform {

class AudioRecorderPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kAudioRecorder;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // True when there is an audio input to record from (and the system allows it).
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into `path`; false when it could not start.
    virtual QCoro::Task<bool> start(QString path) = 0;
    // Stops and answers the finished file, or nothing.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops and deletes what was recorded.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;
};

} // namespace cv::platform
