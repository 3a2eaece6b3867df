/*
 * Feeds chat bubbles with canned media, so that they can be drawn without a server or an audio
 * device. The service bundle pairs a media source that answers by looking for a piece of text in
 * the address with a factory for players that stay at position zero. Pictures and voice take
 * separate paths: an image load goes through the cache lookup, while a fetch hands out bytes for
 * voice addresses only.
 */
#include "gallery_chat_media.h"

#include "ui/chatkit/widgets/rich_bubble_body.h"

namespace cv::gallery {

namespace {

class IdlePlayer : public ui::ChatAudioPlayer {
public:
    explicit IdlePlayer(qint64 durationMs) : _durationMs(durationMs) {}
    QCoro::Task<bool> open(QString) override { co_return true; }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    bool isPlaying() const override { return false; }
    qint64 positionMs() const override { return 0; }
    std::optional<qint64> durationMs() const override { return _durationMs; }

private:
    qint64 _durationMs;
};

} // namespace

GalleryChatMedia::GalleryChatMedia(QString pictureKey, QImage picture)
    : _pictureKey(std::move(pictureKey)), _picture(std::move(picture)) {}

QCoro::Task<std::optional<QByteArray>> GalleryChatMedia::fetch(QString url, ui::ChatMediaKind) {
    if (url.contains(QStringLiteral("voice"))) co_return QByteArray("audio");
    co_return std::nullopt;
}

QCoro::Task<std::optional<QImage>> GalleryChatMedia::loadImage(QString url) { co_return cachedImage(url); }

std::optional<QImage> GalleryChatMedia::cachedImage(const QString &url) const {
    // The key may sit anywhere in the address; an address without it counts as a failed load.
    if (!url.contains(_pictureKey)) return std::nullopt;
    return _picture;
}

ui::ChatBubbleServices galleryBubbleServices(QString pictureKey, QImage picture, qint64 voiceMs) {
    return ui::ChatBubbleServices{.media =
                                      std::make_shared<GalleryChatMedia>(std::move(pictureKey), std::move(picture)),
                                  .newPlayer = [voiceMs] { return std::make_unique<IdlePlayer>(voiceMs); },
                                  .richBody = ui::messageContentBody,
                                  .voicePlaybacks = nullptr};
}

} // namespace cv::gallery
