/*
 * Records the default audio input to an AAC file in an MPEG-4 container. start() builds a session,
 * an input and a recorder, which live until _release(). stop() waits for the recorder to finish
 * and answers the file's path, while cancel() discards the recording. A non-null _recorder is the
 * mark that a recording is held, and stop() and cancel() do nothing without it.
 */
#include "runner/plugins/capture/qt_audio_recorder.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QFile>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

#include "util/async.h"
#include "util/deferred.h"
#include "util/private_files.h"

namespace cv::runner {

namespace {
// How long stop() waits before it gives up and deletes the file.
constexpr qint64 kStopTimeoutMs = 5'000;
}

QtAudioRecorder::QtAudioRecorder() = default;

QtAudioRecorder::~QtAudioRecorder() { cancel(); }

// True when at least one audio input is present; the user is not asked.
QCoro::Task<bool> QtAudioRecorder::hasPermission() { co_return !QMediaDevices::audioInputs().isEmpty(); }

bool QtAudioRecorder::isRecording() const {
    return _recorder && _recorder->recorderState() == QMediaRecorder::RecordingState;
}

QCoro::Task<bool> QtAudioRecorder::start(QString path) {
    // Ends and discards a recording still in progress, so one exists at a time.
    cancel();
    if (path.isEmpty() || QMediaDevices::audioInputs().isEmpty()) co_return false;
    _session = std::make_unique<QMediaCaptureSession>();
    _input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    _recorder = std::make_unique<QMediaRecorder>();
    _session->setAudioInput(_input.get());
    _session->setRecorder(_recorder.get());
    QMediaFormat format(QMediaFormat::MPEG4);
    format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    _recorder->setMediaFormat(format);
    _recorder->setQuality(QMediaRecorder::HighQuality);
    _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    _recorder->setAudioBitRate(96'000);
    _recorder->setAudioSampleRate(44'100);
    _recorder->setAudioChannelCount(2);
    _recorder->setOutputLocation(QUrl::fromLocalFile(path));
    _path = path;
    _recorder->record();
    if (_recorder->error() != QMediaRecorder::NoError) {
        _release();
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> QtAudioRecorder::stop() {
    if (!_recorder) co_return std::nullopt;
    // Read before _release() destroys the recorder. The actual location can differ from the
    // requested one, which serves as the fallback.
    const QString path = _recorder->actualLocation().isLocalFile() ? _recorder->actualLocation().toLocalFile() : _path;
    if (_recorder->recorderState() != QMediaRecorder::StoppedState) {
        Deferred<void> stopped;
        // Connected before stop() is called, so a state change emitted during that call is not
        // missed.
        QObject::connect(_recorder.get(), &QMediaRecorder::recorderStateChanged, _recorder.get(),
                         [stopped](QMediaRecorder::RecorderState state) mutable {
                             if (state == QMediaRecorder::StoppedState) stopped.resolve();
                         });
        _recorder->stop();
        try {
            // The Deferred is passed as a parameter because parameters are kept in the coroutine's
            // frame, whereas a capture would vanish with the temporary lambda.
            co_await withTimeout([](Deferred<void> done) -> QCoro::Task<void> { co_await done; }(stopped),
                                 kStopTimeoutMs);
        } catch (const TimeoutError &) {
            _release();
            QFile::remove(path);
            co_return std::nullopt;
        }
    }
    // cancel() may have run during the wait and destroyed the recorder, so a null pointer counts
    // as failure.
    const bool failed = !_recorder || _recorder->error() != QMediaRecorder::NoError;
    _release();
    if (failed || !QFile::exists(path)) {
        QFile::remove(path);
        co_return std::nullopt;
    }
    QFile::setPermissions(path, private_files::kOwnerOnlyFile);
    co_return path;
}

void QtAudioRecorder::cancel() {
    if (!_recorder) return;
    // Copied because _release() clears _path.
    const QString path = _path;
    _recorder->stop();
    _release();
    if (!path.isEmpty()) QFile::remove(path);
}

void QtAudioRecorder::_release() {
    // Reverse order of creation, so the session outlives the input and recorder attached to it.
    _recorder.reset();
    _input.reset();
    _session.reset();
    _path.clear();
}

} // namespace cv::runner
