#pragma once
// What the image and voice bodies need from outside: partner media fetched
// under the media policy (https or the backend origin, size caps, time
// limits), plain images through the shared loader and its caches, and the
// file keys of encrypted media. The application plugs in the real services;
// tests and the gallery hand in fakes.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace cv::ui {

enum class ChatMediaKind { image, voice };

class ChatMedia {
public:
    virtual ~ChatMedia() = default;
    // Whether a partner's media address may be loaded at all (https, or the
    // backend's own origin); others are never fetched or streamed.
    virtual bool allowsUrl(const QString &url) const;
    // The bytes at a partner's media address, or nothing when the address is
    // refused, the answer is not 200, too large for `kind` or too late.
    virtual QCoro::Task<std::optional<QByteArray>> fetch(QString url, ChatMediaKind kind) = 0;
    // A plain image through the shared loader (memory and disk cache).
    virtual QCoro::Task<std::optional<QImage>> loadImage(QString url) = 0;
    // The loader's memory cache, for the first paint.
    virtual std::optional<QImage> cachedImage(const QString &url) const = 0;
    virtual void cacheFileKey(const QString &url, const QString &base64Key) = 0;
    virtual bool hasFileKey(const QString &url) const = 0;
    // Nothing when no key is known for `url` or the data does not decrypt.
    virtual std::optional<QByteArray> decryptFileBytes(const QByteArray &bytes, const QString &url) = 0;
};

// One voice player per message (two messages may play at once).
class ChatAudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Opens a local file path or a URL; false when it cannot be played.
    virtual QCoro::Task<bool> open(QString source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    // Known once a source is open.
    virtual std::optional<qint64> durationMs() const = 0;

signals:
    void stateChanged();
    void positionChanged(qint64 positionMs);
};

class TimeRowWidget;
class VoicePlaybacks;
struct ChatBubbleInput;

// A body the kit does not paint itself (GIFs, link previews): the widget and
// whether it sits in the bubble's frame (text with a preview) or alone.
struct RichBubbleBody {
    QWidget *widget = nullptr;
    bool framed = false;
};

// The services every bubble body shares; any of them may be missing (the
// body then shows its failed look).
struct ChatBubbleServices {
    std::shared_ptr<ChatMedia> media{};
    std::function<std::unique_ptr<ChatAudioPlayer>()> newPlayer{};
    // The body of a text message with a GIF or a link preview, holding the
    // given time row; a null widget for plain text (painted by the bubble).
    std::function<RichBubbleBody(const ChatBubbleInput &, TimeRowWidget *timeRow)> richBody{};
    // The conversation's voice players (the message list makes one); without
    // it a voice bubble plays on a player of its own.
    std::shared_ptr<VoicePlaybacks> voicePlaybacks{};
};

} // namespace cv::ui
