/*
 * Plays one audio source at a time through an mpv handle that each player owns. Commands go
 * straight to mpv, and its answers come back as events, which _drainEvents turns into the cached
 * position, duration and playing state and into signals. open waits on a Deferred that those
 * events settle, so the player's thread has to keep its event loop running. When any part of the
 * set-up fails _mpv stays null: open then answers false, and play, pause and seek do nothing.
 */
#include "runner/plugins/mpv_audio_playback.h"

#include <QMetaObject>
#include <QPointer>

#include "runner/plugins/mpv_library.h"
#include "util/async.h"

namespace cv::runner {

namespace {

constexpr qint64 kOpenTimeoutMs = 20'000;
constexpr const char *kLocalProtocols = "protocol_whitelist=[file]";
// The brackets quote the value: mpv splits this option at commas, so without them the list would
// end after "http".
constexpr const char *kNetworkProtocols = "protocol_whitelist=[http,https,tcp,tls,crypto]";

// Options set before initialisation; each one closes a way for a source to
// reach more than one audio stream.
const std::pair<const char *, const char *> kLockedOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"terminal", "no"},
    {"video", "no"},
    {"audio-display", "no"},
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"access-references", "no"},
    {"load-unsafe-playlists", "no"},
    {"audio-file-auto", "no"},
    {"sub-auto", "no"},
    {"cover-art-auto", "no"},
    {"demuxer-lavf-o", "protocol_whitelist=[file]"},
    {"stream-lavf-o", "protocol_whitelist=[file]"},
};

} // namespace

MpvAudioPlayer::MpvAudioPlayer(MpvOptions options) : _api(mpvLibrary()) {
    if (!_api) return;
    mpv_handle *mpv = _api->create();
    if (!mpv) return;
    bool ok = true;
    // mpv answers a refused option with a negative code; after the first refusal the rest are
    // skipped and the player is given up, so it never runs with only part of the list applied.
    for (const auto &[name, value] : kLockedOptions)
        ok = ok && _api->setOptionString(mpv, name, value) >= 0;
    if (ok && !options.audioOutput.isEmpty())
        ok = _api->setOptionString(mpv, "ao", options.audioOutput.toUtf8().constData()) >= 0;
    if (!ok || _api->initialize(mpv) < 0) {
        _api->terminateDestroy(mpv);
        return;
    }
    // Stored only once initialised, so a non-null _mpv means a handle that is ready for commands.
    _mpv = mpv;
    _api->observeProperty(_mpv, 0, "time-pos", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    _api->observeProperty(_mpv, 0, "pause", MPV_FORMAT_FLAG);
    _api->observeProperty(_mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
    // mpv calls back on its own thread: the events are read on ours.
    _api->setWakeupCallback(
        _mpv,
        [](void *self) {
            // Runs on mpv's thread, where mpv's own functions must not be called, so it only
            // queues the drain for the player's thread.
            QMetaObject::invokeMethod(static_cast<MpvAudioPlayer *>(self), &MpvAudioPlayer::_drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

MpvAudioPlayer::~MpvAudioPlayer() {
    if (!_mpv) return;
    // The callback holds a bare pointer to this player, so it is cleared before anything is torn
    // down. An open still waiting then gets false.
    _api->setWakeupCallback(_mpv, nullptr, nullptr);
    _api->terminateDestroy(_mpv);
    _settleOpen(false);
}

QCoro::Task<bool> MpvAudioPlayer::open(QString source) {
    if (!_mpv || !platform::isPlayableSource(source)) co_return false;
    // An earlier open that is still waiting answers false before its source is replaced.
    _settleOpen(false);
    _positionMs = 0;
    _durationMs.reset();
    _playing = false;
    _ended = false;
    // Pausing before the load makes the new source wait for play.
    _api->setPropertyString(_mpv, "pause", "yes");
    // A local file reads nothing from the network, and a stream from the
    // network (a playlist, say) never reaches a local file.
    const bool local = source.startsWith(QLatin1Char('/'));
    const char *protocols = local ? kLocalProtocols : kNetworkProtocols;
    if (_api->setPropertyString(_mpv, "options/demuxer-lavf-o", protocols) < 0 ||
        _api->setPropertyString(_mpv, "options/stream-lavf-o", protocols) < 0)
        co_return false;
    // Copies of a Deferred share one result. _opening must hold its copy before loadfile is sent,
    // so that the loaded event finds it.
    Deferred<bool> opened;
    _opening = opened;
    const QByteArray target = source.toUtf8();
    const char *command[] = {"loadfile", target.constData(), "replace", nullptr};
    if (_api->command(_mpv, command) < 0) {
        _settleOpen(false);
        co_return false;
    }
    // The player may be deleted during the wait; self is then null and no member may be touched.
    QPointer<MpvAudioPlayer> self(this);
    try {
        // The lambda captures nothing and takes the Deferred by value, so the coroutine keeps its
        // own copy after the lambda itself is gone.
        const bool ok = co_await withTimeout(
            [](Deferred<bool> outcome) -> QCoro::Task<bool> { co_return co_await outcome; }(opened), kOpenTimeoutMs);
        co_return ok &&self;
    } catch (const TimeoutError &) {
        // Clears _opening, so a loaded event that comes too late finds nothing to settle.
        if (self) self->_settleOpen(false);
        co_return false;
    }
}

// Does nothing when no open is waiting. _opening is emptied before the result is given, so code
// resumed by it can start another open without losing the new Deferred.
void MpvAudioPlayer::_settleOpen(bool ok) {
    if (!_opening) return;
    Deferred<bool> opening = *_opening;
    _opening.reset();
    opening.resolve(ok);
}

void MpvAudioPlayer::play() {
    if (!_mpv) return;
    // keep-open leaves a finished source loaded at its end, so playing again first goes back to
    // the start.
    if (_ended) {
        seek(0);
        _ended = false;
    }
    _api->setPropertyString(_mpv, "pause", "no");
}

void MpvAudioPlayer::pause() {
    if (_mpv) _api->setPropertyString(_mpv, "pause", "yes");
}

void MpvAudioPlayer::seek(qint64 positionMs) {
    if (!_mpv) return;
    // mpv takes seconds: 1500 ms is sent as "1.500". The new position is reported at once, ahead
    // of mpv's own time-pos event.
    const QByteArray seconds = QByteArray::number(static_cast<double>(positionMs) / 1000.0, 'f', 3);
    const char *command[] = {"seek", seconds.constData(), "absolute", nullptr};
    _api->command(_mpv, command);
    _positionMs = positionMs;
    emit positionChanged(_positionMs);
}

void MpvAudioPlayer::_drainEvents() {
    // One wakeup can stand for several events, so the queue is read until it is empty; the zero
    // timeout keeps the call from blocking.
    while (_mpv) {
        mpv_event *event = _api->waitEvent(_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) return;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            _settleOpen(true);
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            // Other reasons are passed over: a source stopped because loadfile replaced it must
            // not fail the open that replaced it.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) _settleOpen(false);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            const QByteArray name(property->name);
            // A property without a value arrives with neither format, so its data is not read.
            // Times come in seconds: 1.5 is stored as 1500.
            if (property->format == MPV_FORMAT_DOUBLE) {
                const double value = *static_cast<double *>(property->data);
                if (name == "time-pos") {
                    _positionMs = static_cast<qint64>(value * 1000);
                    emit positionChanged(_positionMs);
                } else if (name == "duration") {
                    _durationMs = static_cast<qint64>(value * 1000);
                    emit stateChanged();
                }
            } else if (property->format == MPV_FORMAT_FLAG) {
                const bool value = *static_cast<int *>(property->data) != 0;
                if (name == "pause") {
                    // _playing follows mpv's report, so it changes some time after play or pause
                    // is called.
                    _playing = !value;
                    emit stateChanged();
                } else if (name == "eof-reached" && value) {
                    _ended = true;
                    _playing = false;
                    _api->setPropertyString(_mpv, "pause", "yes");
                    emit stateChanged();
                }
            }
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            return;
        default:
            break;
        }
    }
}

// A player whose set-up failed is returned all the same, with isReady false.
std::unique_ptr<platform::AudioPlayer> MpvAudioPlayback::createPlayer() {
    return std::make_unique<MpvAudioPlayer>(_options);
}

} // namespace cv::runner
