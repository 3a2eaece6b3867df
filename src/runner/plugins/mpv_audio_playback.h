#pragma once
// Voice playback over libmpv, locked down: no scripts, no site extractors
// (ytdl), no configuration files, no video, and the network protocols limited
// to http(s) and what they need underneath. Sources are checked with
// isPlayableSource before mpv sees them. libmpv is loaded when the first
// player is made (mpv_library.h).

#include <QString>
#include <memory>
#include <optional>

#include "platform/audio_playback_plugin.h"
#include "util/deferred.h"

struct mpv_handle;

namespace cv::runner {

struct MpvLibrary;

struct MpvOptions {
    // mpv's audio output ("null" in tests); empty: mpv's choice.
    QString audioOutput;
};

class MpvAudioPlayer : public platform::AudioPlayer {
    Q_OBJECT
public:
    explicit MpvAudioPlayer(MpvOptions options = {});
    ~MpvAudioPlayer() override;

    // False when libmpv could not be loaded or set up (then nothing plays).
    bool isReady() const { return _mpv != nullptr; }

    QCoro::Task<bool> open(QString source) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    bool isPlaying() const override { return _playing; }
    qint64 positionMs() const override { return _positionMs; }
    std::optional<qint64> durationMs() const override { return _durationMs; }

private:
    void _drainEvents();
    void _settleOpen(bool ok);

    const MpvLibrary *_api = nullptr;
    mpv_handle *_mpv = nullptr;
    bool _playing = false;
    bool _ended = false;
    qint64 _positionMs = 0;
    std::optional<qint64> _durationMs;
    std::optional<Deferred<bool>> _opening;
};

class MpvAudioPlayback : public platform::AudioPlaybackPlugin {
public:
    explicit MpvAudioPlayback(MpvOptions options = {}) : _options(std::move(options)) {}
    std::unique_ptr<platform::AudioPlayer> createPlayer() override;

private:
    MpvOptions _options;
};

} // namespace cv::runner
