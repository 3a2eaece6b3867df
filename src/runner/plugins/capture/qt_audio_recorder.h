/*
 * Declares a recorder that starts and stops through coroutines, while cancelling and the recording
 * query are plain calls.
 */
#pragma once
// Voice recording with Qt Multimedia from the default audio input.

#include <QString>
#include <memory>
#include <optional>

#include "platform/audio_recorder_plugin.h"

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace cv::runner {

class QtAudioRecorder : public platform::AudioRecorderPlugin {
public:
    QtAudioRecorder();
    ~QtAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override;
    bool isRecording() const override;

private:
    void _release();

    // Members are destroyed in reverse order, so the recorder goes first, then the input, and the
    // session last.
    std::unique_ptr<QMediaCaptureSession> _session;
    std::unique_ptr<QAudioInput> _input;
    std::unique_ptr<QMediaRecorder> _recorder;
    QString _path;
};

} // namespace cv::runner
