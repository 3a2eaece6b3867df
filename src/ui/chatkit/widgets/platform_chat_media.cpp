/*
 * Serves the chat's media from the shared fetcher, the shared image source and the platform's
 * audio plugins. A missing service, a refused address or a failed load becomes an empty result, so
 * callers handle one kind of failure; load errors are logged with the address put through
 * urlForLog. Key questions go straight to the hooks, and an unset hook acts as if there were no
 * key. Players and recorders forward to a platform object they hold.
 */
#include "ui/chatkit/widgets/platform_chat_media.h"

#include "data/services/core/logger.h"
#include "data/services/media/image_source.h"
#include "util/async.h"

namespace cv::ui::chat {

// The url is taken by value because the coroutine's frame must keep it across the await. After a
// caught exception control falls through to the final nullopt.
QCoro::Task<std::optional<QByteArray>> PlatformChatMedia::fetch(QString url, ChatMediaKind kind) {
    if (!_fetcher) co_return std::nullopt;
    const QUrl address(url);
    try {
        co_return co_await _fetcher->fetchPartnerMedia(address, kind == ChatMediaKind::voice ? media::MediaKind::voice
                                                                                             : media::MediaKind::image);
    } catch (...) {
        Logger::error(QStringLiteral("Chat media fetch failed, url=") + media::urlForLog(address),
                      currentExceptionText());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QImage>> PlatformChatMedia::loadImage(QString url) {
    // Held in the coroutine frame, so the source stays alive until the load has finished.
    const std::shared_ptr<media::ImageSource> images = media::imageSource();
    const QUrl address(url);
    // A partner's picture address passes the same policy as every partner media.
    if (!images || !media::isAllowedMediaUrl(address)) co_return std::nullopt;
    try {
        co_return co_await images->loadPartnerImage(address);
    } catch (...) {
        Logger::error(QStringLiteral("Chat image failed to load, url=") + media::urlForLog(address),
                      currentExceptionText());
    }
    co_return std::nullopt;
}

std::optional<QImage> PlatformChatMedia::cachedImage(const QString &url) const {
    const std::shared_ptr<media::ImageSource> images = media::imageSource();
    return images ? images->cached(QUrl(url)) : std::nullopt;
}

void PlatformChatMedia::cacheFileKey(const QString &url, const QString &base64Key) {
    if (_keys.cacheFileKey) _keys.cacheFileKey(url, base64Key);
}

// An unset hook tests false and is not called, so the answer is then false for any url.
bool PlatformChatMedia::hasFileKey(const QString &url) const { return _keys.hasFileKey && _keys.hasFileKey(url); }

std::optional<QByteArray> PlatformChatMedia::decryptFileBytes(const QByteArray &bytes, const QString &url) {
    return _keys.decrypt ? _keys.decrypt(bytes, url) : std::nullopt;
}

// The player must not be null, since the forwarding methods use it unchecked. Its signals are
// passed on as this object's own.
PlatformAudioPlayer::PlatformAudioPlayer(std::unique_ptr<platform::AudioPlayer> player) : _player(std::move(player)) {
    connect(_player.get(), &platform::AudioPlayer::stateChanged, this, &ChatAudioPlayer::stateChanged);
    connect(_player.get(), &platform::AudioPlayer::positionChanged, this, &ChatAudioPlayer::positionChanged);
}

std::function<std::unique_ptr<ChatAudioPlayer>()> platformPlayerFactory() {
    return []() -> std::unique_ptr<ChatAudioPlayer> {
        // Looked up on each call, not when the factory is made, so a plugin registered later is
        // still found.
        const auto plugin = platform::plugins().find<platform::AudioPlaybackPlugin>();
        if (!plugin || !plugin->isAvailable()) return nullptr;
        return std::make_unique<PlatformAudioPlayer>(plugin->createPlayer());
    };
}

PlatformVoiceRecorder::~PlatformVoiceRecorder() {
    // A recording still running when its owner goes is cancelled, as nobody is left to stop it and
    // take the result.
    if (_plugin && _plugin->isRecording()) _plugin->cancel();
}

QCoro::Task<bool> PlatformVoiceRecorder::hasPermission() {
    if (!_plugin) co_return false;
    co_return co_await _plugin->hasPermission();
}

QCoro::Task<bool> PlatformVoiceRecorder::start(QString path) {
    if (!_plugin) co_return false;
    co_return co_await _plugin->start(path);
}

QCoro::Task<std::optional<QString>> PlatformVoiceRecorder::stop() {
    if (!_plugin) co_return std::nullopt;
    co_return co_await _plugin->stop();
}

} // namespace cv::ui::chat
