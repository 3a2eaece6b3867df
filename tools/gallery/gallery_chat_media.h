#pragma once
// Bubble media for the chat pictures: a voice body behind every "voice"
// address and one painted picture behind every address holding the
// picture's key; nothing is fetched and nothing plays.

#include <QImage>
#include <QString>

#include "ui/chatkit/widgets/chat_media.h"

namespace cv::gallery {

class GalleryChatMedia : public ui::ChatMedia {
public:
    GalleryChatMedia(QString pictureKey, QImage picture);
    bool allowsUrl(const QString &) const override { return true; }
    QCoro::Task<std::optional<QByteArray>> fetch(QString url, ui::ChatMediaKind kind) override;
    QCoro::Task<std::optional<QImage>> loadImage(QString url) override;
    std::optional<QImage> cachedImage(const QString &url) const override;
    void cacheFileKey(const QString &, const QString &) override {}
    bool hasFileKey(const QString &) const override { return false; }
    std::optional<QByteArray> decryptFileBytes(const QByteArray &, const QString &) override { return std::nullopt; }

private:
    QString _pictureKey;
    QImage _picture;
};

// Media for the bubbles (links and GIFs as in the app), with players that stand still at the start of a
// voice message `voiceMs` long.
ui::ChatBubbleServices galleryBubbleServices(QString pictureKey, QImage picture, qint64 voiceMs);

} // namespace cv::gallery
