#pragma once
// The chat bodies' media services over the real ones: partner media through
// the media fetcher (https or the backend only, size caps, time limits),
// pictures through the shared image loader, voice through the platform's
// audio playback and recorder plugins. File keys and decryption stay with the
// encryption service, reached through hooks.

#include <functional>
#include <memory>

#include "data/services/media/media_fetcher.h"
#include "platform/audio_playback_plugin.h"
#include "platform/audio_recorder_plugin.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/voice_recorder.h"

namespace cv::ui::chat {

struct MediaKeyHooks {
    std::function<void(const QString &url, const QString &base64Key)> cacheFileKey;
    std::function<bool(const QString &url)> hasFileKey;
    std::function<std::optional<QByteArray>(const QByteArray &bytes, const QString &url)> decrypt;
};

class PlatformChatMedia : public ChatMedia {
public:
    PlatformChatMedia(std::shared_ptr<media::MediaFetcher> fetcher, MediaKeyHooks keys)
        : _fetcher(std::move(fetcher)), _keys(std::move(keys)) {}

    QCoro::Task<std::optional<QByteArray>> fetch(QString url, ChatMediaKind kind) override;
    QCoro::Task<std::optional<QImage>> loadImage(QString url) override;
    std::optional<QImage> cachedImage(const QString &url) const override;
    void cacheFileKey(const QString &url, const QString &base64Key) override;
    bool hasFileKey(const QString &url) const override;
    std::optional<QByteArray> decryptFileBytes(const QByteArray &bytes, const QString &url) override;

private:
    std::shared_ptr<media::MediaFetcher> _fetcher;
    MediaKeyHooks _keys;
};

// A bubble's player over one platform player.
class PlatformAudioPlayer : public ChatAudioPlayer {
public:
    explicit PlatformAudioPlayer(std::unique_ptr<platform::AudioPlayer> player);

    QCoro::Task<bool> open(QString source) override { return _player->open(std::move(source)); }
    void play() override { _player->play(); }
    void pause() override { _player->pause(); }
    void seek(qint64 positionMs) override { _player->seek(positionMs); }
    bool isPlaying() const override { return _player->isPlaying(); }
    qint64 positionMs() const override { return _player->positionMs(); }
    std::optional<qint64> durationMs() const override { return _player->durationMs(); }

private:
    std::unique_ptr<platform::AudioPlayer> _player;
};

// New players from the registered playback plugin; nullptr when there is none.
std::function<std::unique_ptr<ChatAudioPlayer>()> platformPlayerFactory();

class PlatformVoiceRecorder : public VoiceRecorder {
public:
    explicit PlatformVoiceRecorder(std::shared_ptr<platform::AudioRecorderPlugin> plugin)
        : _plugin(std::move(plugin)) {}
    ~PlatformVoiceRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<bool> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;

private:
    std::shared_ptr<platform::AudioRecorderPlugin> _plugin;
};

} // namespace cv::ui::chat
