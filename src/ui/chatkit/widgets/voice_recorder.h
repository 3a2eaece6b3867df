#pragma once
// The microphone as the composer uses it. The real one records with Qt
// Multimedia; tests hand the composer a fake.

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace cv::ui {

class VoiceRecorder {
public:
    // Releasing the recorder ends a recording that still runs; its file is not kept.
    virtual ~VoiceRecorder() = default;
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording AAC-LC (96 kbit/s, 44.1 kHz, stereo) into `path`;
    // false when it could not start.
    virtual QCoro::Task<bool> start(QString path) = 0;
    // Stops and answers the finished file, or nothing.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

} // namespace cv::ui
