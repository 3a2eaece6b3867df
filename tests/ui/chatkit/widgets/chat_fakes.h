/*
 * Stands in for the chat kit's recorder, media source and audio player with versions that tests
 * set up through public fields or constructor flags and read back afterwards. Their coroutines
 * finish without waiting for anything, so a test that needs to hold a load has to add its own gate
 * on top. The media fake answers from maps the test fills and logs the addresses asked for, the
 * player keeps its state in plain fields and signals changes, and the recorder writes to a log
 * that outlives it.
 */
#pragma once
// Fakes of the chat kit's outside world: the microphone, partner media with
// file keys, and the audio player.

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QSet>

#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/voice_recorder.h"

namespace cv::test {

// Held by shared_ptr on both sides, so a test can still read it once the recorder is destroyed,
// which is when released turns true.
struct RecorderLog {
    bool released = false;
    QStringList started;
    int stops = 0;
};

class FakeRecorder : public ui::VoiceRecorder {
public:
    explicit FakeRecorder(std::shared_ptr<RecorderLog> log, bool permission = true, bool returnsPath = true)
        : _log(std::move(log)), _permission(permission), _returnsPath(returnsPath) {}
    ~FakeRecorder() override { _log->released = true; }
    QCoro::Task<bool> hasPermission() override { co_return _permission; }
    // Leaves a small real file at the path for code that goes on to read the recording. A path
    // that can't be opened is still logged and still reports success.
    QCoro::Task<bool> start(QString path) override {
        _log->started << path;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write("m4a");
        co_return true;
    }
    // Counts the call even when it yields no path. Without an earlier start there is no last path
    // to take, hence the isEmpty check.
    QCoro::Task<std::optional<QString>> stop() override {
        ++_log->stops;
        if (!_returnsPath || _log->started.isEmpty()) co_return std::nullopt;
        co_return QString(_log->started.last()); // a copy: QCoro moves from what co_return names
    }

private:
    std::shared_ptr<RecorderLog> _log;
    bool _permission;
    bool _returnsPath;
};

// Media served from memory; "decryption" strips a known prefix per URL key.
class FakeMedia : public ui::ChatMedia {
public:
    QMap<QString, QByteArray> files;
    QMap<QString, QImage> images;
    QMap<QString, QString> keys;
    QStringList fetched;
    // Addresses refused by the media policy.
    QStringList refused;
    // Judge addresses by the kit's own policy instead.
    bool realPolicy = false;
    bool allowsUrl(const QString &url) const override {
        return realPolicy ? ChatMedia::allowsUrl(url) : !refused.contains(url);
    }
    // Logs the address before the lookup, so misses show up in fetched too. The refused list isn't
    // consulted here: a refused address in fetched means the caller didn't ask allowsUrl first.
    QCoro::Task<std::optional<QByteArray>> fetch(QString url, ui::ChatMediaKind) override {
        fetched << url;
        if (!files.contains(url)) co_return std::nullopt;
        co_return files.value(url);
    }
    QCoro::Task<std::optional<QImage>> loadImage(QString url) override {
        fetched << url;
        if (!images.contains(url)) co_return std::nullopt;
        co_return images.value(url);
    }
    std::optional<QImage> cachedImage(const QString &) const override { return std::nullopt; }
    void cacheFileKey(const QString &url, const QString &key) override { keys.insert(url, key); }
    bool hasFileKey(const QString &url) const override { return keys.contains(url); }
    // The key's own text is the prefix: key "K" turns "Kabc" into "abc". An unknown address gives
    // an empty prefix, which any bytes would start with, so that is ruled out first.
    std::optional<QByteArray> decryptFileBytes(const QByteArray &bytes, const QString &url) override {
        const QByteArray prefix = keys.value(url).toUtf8();
        if (prefix.isEmpty() || !bytes.startsWith(prefix)) return std::nullopt;
        return bytes.mid(prefix.size());
    }
};

class FakePlayer : public ui::ChatAudioPlayer {
public:
    bool opens = true;
    qint64 duration = 10'000;
    QStringList opened;
    QList<qint64> seeks;
    bool playing = false;
    qint64 position = 0;
    std::optional<qint64> openDuration;
    QCoro::Task<bool> open(QString source) override {
        opened << source;
        if (opens) openDuration = duration;
        co_return opens;
    }
    void play() override {
        playing = true;
        emit stateChanged();
    }
    void pause() override {
        playing = false;
        emit stateChanged();
    }
    // The only place where position moves; play() doesn't advance it, and the value isn't held
    // within duration.
    void seek(qint64 ms) override {
        seeks << ms;
        position = ms;
        emit positionChanged(ms);
    }
    bool isPlaying() const override { return playing; }
    qint64 positionMs() const override { return position; }
    std::optional<qint64> durationMs() const override { return openDuration; }
};

// A PNG of `size` in `color`.
inline QByteArray pngBytes(QSize size, QColor color = Qt::red) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace cv::test
