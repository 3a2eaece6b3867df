#pragma once
// Plays voice messages. A player opens only a local file (a decrypted copy in
// the instance's private media folder) or an http(s) address; every other
// kind of source (other protocols, playlists, site extractors) is refused
// before the back end sees it.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/plugin_names.h"
#include "platform/plugin_registry.h"

namespace cv::platform {

// An absolute path of an existing regular file, or http(s) with a host.
bool isPlayableSource(const QString &source);

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // False for a refused source or one that cannot be played; the player
    // stays paused at the start.
    virtual QCoro::Task<bool> open(QString source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    // Known once a source is open.
    virtual std::optional<qint64> durationMs() const = 0;

signals:
    // Playing or paused, or the end was reached.
    void stateChanged();
    void positionChanged(qint64 positionMs);
};

class AudioPlaybackPlugin : public Plugin {
public:
    static constexpr const char *kName = names::kAudioPlayback;
    QString pluginName() const override { return QString::fromLatin1(kName); }

    // One independent player (two voice messages may play at once).
    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

} // namespace cv::platform
