#pragma once
// The recorder and the location source registered at start: each stands for
// the real one of the capture module (capture_module.h) and makes it at its
// first use. Without the module the recorder has no input to record from and
// the location reads "denied", as on a machine without either.

#include <memory>

#include "platform/audio_recorder_plugin.h"
#include "platform/geolocation_plugin.h"
#include "runner/plugins/capture_module.h"

namespace cv::runner {

class OnDemandAudioRecorder final : public platform::AudioRecorderPlugin {
public:
    explicit OnDemandAudioRecorder(std::shared_ptr<CaptureModule> module);
    ~OnDemandAudioRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override;
    bool isRecording() const override;

private:
    platform::AudioRecorderPlugin *_recorder();

    std::shared_ptr<CaptureModule> _module;
    bool _made = false;
    std::unique_ptr<platform::AudioRecorderPlugin> _real;
};

class OnDemandGeolocation final : public platform::GeolocationPlugin {
public:
    explicit OnDemandGeolocation(std::shared_ptr<CaptureModule> module);
    ~OnDemandGeolocation() override;

    QCoro::Task<platform::LocationPermission> checkPermission() override;
    QCoro::Task<platform::LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<platform::GeoPosition>> lastKnownPosition() override;
    QCoro::Task<platform::GeoPosition> currentPosition(qint64 timeoutMs) override;
    bool openLocationSettings() override;

private:
    platform::GeolocationPlugin *_location();

    std::shared_ptr<CaptureModule> _module;
    bool _made = false;
    std::unique_ptr<platform::GeolocationPlugin> _real;
};

} // namespace cv::runner
