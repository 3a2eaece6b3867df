/*
 * Keeps the composer's flags (text present, picker open, recording, sending) and runs its slow
 * actions as coroutines, reporting changes through changed(). The object may be destroyed while a
 * coroutine waits, so each one takes a lifetime token first and checks it before it touches a
 * member again. The screen's part, such as sending, picking an image or haptics, comes in through
 * optional hooks. A recording goes from startRecording() to either stopAndSendRecording() or
 * cancelRecording(), and both of these remove the file.
 */
#include "ui/chatkit/widgets/chat_composer_state.h"

#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "ui/chatkit/widgets/chat_media_folder.h"

namespace cv::ui {

ChatComposerState::ChatComposerState(QPlainTextEdit *field, std::unique_ptr<VoiceRecorder> recorder, Hooks hooks,
                                     QObject *parent)
    : QObject(parent), _field(field), _fieldObject(field), _recorder(std::move(recorder)), _hooks(std::move(hooks)) {
    if (_field) {
        connect(_field, &QPlainTextEdit::textChanged, this, &ChatComposerState::_handleTextChange);
        _field->installEventFilter(this);
        // The field may already hold a draft, for which no textChanged would come.
        _hasText = !_field->toPlainText().isEmpty();
    }
}

ChatComposerState::~ChatComposerState() {
    // Expires first, so that waiting coroutines and the guarded timer callback find the object
    // gone before the recorder is released.
    _lifetime.expire();
    _stopTimer();
    if (_field) _field->removeEventFilter(this);
    _recorder.reset();
}

QString ChatComposerState::recordingPath() const {
    // The name holds the current time, so another call gives another path; startRecording() asks
    // once and keeps the result.
    return chatMediaFolder() + QStringLiteral("/voice_%1.m4a").arg(Clock::instance().nowMs());
}

void ChatComposerState::_handleTextChange() {
    const bool hasText = _field && !_field->toPlainText().isEmpty();
    // Only the step between empty and not empty is reported: typing "h" emits, going on to "he"
    // does not. Spaces count as text.
    if (hasText == _hasText) return;
    _hasText = hasText;
    emit changed();
}

bool ChatComposerState::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _fieldObject && event->type() == QEvent::FocusIn) {
        // From the first focus on, the field's caret is a place the user chose; insertEmoji()
        // relies on this.
        _caretKnown = true;
        if (_showEmojiPicker) {
            _showEmojiPicker = false;
            emit changed();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChatComposerState::toggleEmojiPicker() {
    // Opening the picker takes the focus away, so that a tap on the field brings a new FocusIn,
    // which closes the picker again.
    if (!_showEmojiPicker && _field && _field->hasFocus()) _field->clearFocus();
    _showEmojiPicker = !_showEmojiPicker;
    emit changed();
}

void ChatComposerState::insertEmoji(const QString &emoji) {
    if (!_field) return;
    QTextCursor cursor = _field->textCursor();
    // A field that never had focus gets the emoji at the end: a draft "hi" becomes "hi" plus the
    // emoji, not the emoji plus "hi".
    if (!_caretKnown) cursor.movePosition(QTextCursor::End);
    // Replaces a selected range, else inserts at the caret; the caret ends
    // right after the emoji (counted in UTF-16 units).
    cursor.insertText(emoji);
    _field->setTextCursor(cursor);
    _caretKnown = true;
    if (_hooks.onEmojiInserted) _hooks.onEmojiInserted(_field->toPlainText());
}

QCoro::Task<void> ChatComposerState::pickAndPreviewImage() {
    const LifetimeToken lifetime = _lifetime.token();
    if (!_hooks.pickImage) co_return;
    const std::optional<QString> file = co_await _hooks.pickImage();
    // The token comes first because _hooks below is a member. No file or an empty path ends the
    // action without a preview.
    if (!lifetime.alive() || !file || file->isEmpty()) co_return;
    if (_hooks.previewImage) co_await _hooks.previewImage(*file);
}

QCoro::Task<void> ChatComposerState::startRecording() {
    const LifetimeToken lifetime = _lifetime.token();
    if (_isRecording || !_recorder) co_return;
    const bool granted = co_await _recorder->hasPermission();
    if (!lifetime.alive() || !granted) co_return;
    const QString path = recordingPath();
    // An empty media folder leaves a path that begins with "/voice_", which is what this tests.
    if (path.startsWith(QStringLiteral("/voice_"))) co_return; // no private folder to record into
    const bool started = co_await _recorder->start(path);
    if (!lifetime.alive() || !started) co_return;
    // Set only once the recorder has really started, so a refused permission or a failed start
    // changes no flag.
    _isRecording = true;
    _recordingDuration = std::chrono::seconds(0);
    emit changed();
    _haptic(Haptic::mediumImpact);
    // The duration counts ticks of 1000 ms: after three of them it is 3 s.
    _recordingTimer = Clock::instance().scheduleRepeating(1000, _lifetime.guard([this] {
        _recordingDuration += std::chrono::seconds(1);
        emit changed();
    }),
                                                          this);
}

QCoro::Task<void> ChatComposerState::stopAndSendRecording() {
    const LifetimeToken lifetime = _lifetime.token();
    if (!_isRecording || !_recorder) co_return;
    // Stopped before the wait, so the shown time does not run on while the recorder finishes.
    _stopTimer();
    const std::optional<QString> path = co_await _recorder->stop();
    if (!lifetime.alive()) {
        // The screen went away while the recorder stopped: nothing sends it, so nothing keeps it.
        if (path && !path->isEmpty()) QFile::remove(*path);
        co_return;
    }
    // Ends before the hook is awaited, so the input row returns without waiting for the send, and
    // also when the recorder gave no file.
    _endRecordingState();
    if (!path || path->isEmpty()) co_return;
    _haptic(Haptic::lightImpact);
    if (_hooks.onVoiceRecorded) co_await _hooks.onVoiceRecorded(*path);
    // The upload has its own copy by now; a recording is not kept around.
    QFile::remove(*path);
}

QCoro::Task<void> ChatComposerState::cancelRecording() {
    const LifetimeToken lifetime = _lifetime.token();
    if (!_isRecording || !_recorder) co_return;
    _stopTimer();
    const std::optional<QString> path = co_await _recorder->stop();
    // Needs no member, so it comes before the lifetime check: the file goes even if the screen has
    // closed.
    if (path && !path->isEmpty()) QFile::remove(*path);
    if (!lifetime.alive()) co_return;
    _endRecordingState();
    _haptic(Haptic::selectionClick);
}

QCoro::Task<void> ChatComposerState::submit() {
    const LifetimeToken lifetime = _lifetime.token();
    if (_isSending || !_field || !_hasText || !_hooks.sendText) co_return;
    const QString text = _field->toPlainText();
    _isSending = true;
    emit changed();
    const bool sent = co_await _hooks.sendText(text);
    if (!lifetime.alive()) co_return;
    _isSending = false;
    // A failed send keeps the text. So does typing during the send: if "hi" was sent and the field
    // now holds "hi there", nothing is cleared.
    if (sent && _field && _field->toPlainText() == text) _field->clear();
    emit changed();
}

void ChatComposerState::_stopTimer() {
    if (_recordingTimer) Clock::instance().cancel(*_recordingTimer);
    // Emptied so that a second call, for example from the destructor after a stop, cancels
    // nothing.
    _recordingTimer.reset();
}

// Leaves the timer alone; both callers stop it before they wait for the recorder.
void ChatComposerState::_endRecordingState() {
    _isRecording = false;
    _recordingDuration = std::chrono::seconds(0);
    emit changed();
}

void ChatComposerState::_haptic(Haptic haptic) const {
    if (_hooks.haptic) _hooks.haptic(haptic);
}

} // namespace cv::ui
