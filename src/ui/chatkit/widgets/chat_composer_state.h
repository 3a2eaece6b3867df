#pragma once
// The state and actions of the message composer that the three chat screens
// share: whether the field holds text, the emoji panel, emoji at the caret,
// picking an image for the preview sheet, voice recording with its running
// duration, and sending the text. It sends nothing itself: the screen's hooks
// hand the results to its chat controller.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "ui/chatkit/widgets/haptics.h"
#include "ui/chatkit/widgets/voice_recorder.h"
#include "util/clock.h"
#include "util/lifetime_guard.h"

class QPlainTextEdit;

namespace cv::ui {

class ChatComposerState : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // After insertEmoji, with the new text (the screens count it as typing).
        std::function<void(const QString &)> onEmojiInserted{};
        // Sends the text; true once the chat controller took it. The field
        // keeps the text until then, and keeps it when sending failed.
        std::function<QCoro::Task<bool>(QString)> sendText{};
        // The platform image picker: the chosen file, or nothing.
        std::function<QCoro::Task<std::optional<QString>>()> pickImage{};
        // Opens the image preview sheet for the file and waits until it closes.
        std::function<QCoro::Task<void>(QString)> previewImage{};
        // Sends a finished recording; the file is removed afterwards.
        std::function<QCoro::Task<void>(QString)> onVoiceRecorded{};
        HapticFn haptic;
    };

    ChatComposerState(QPlainTextEdit *field, std::unique_ptr<VoiceRecorder> recorder, Hooks hooks,
                      QObject *parent = nullptr);
    // Stops the timer and releases the recorder; a running recording is not sent.
    ~ChatComposerState() override;

    bool hasText() const { return _hasText; }
    bool showEmojiPicker() const { return _showEmojiPicker; }
    bool isRecording() const { return _isRecording; }
    bool isSending() const { return _isSending; }
    std::chrono::seconds recordingDuration() const { return _recordingDuration; }
    // Where a recording goes: the process's private media folder.
    QString recordingPath() const;

    void toggleEmojiPicker();
    void insertEmoji(const QString &emoji);
    QCoro::Task<void> pickAndPreviewImage();
    QCoro::Task<void> startRecording();
    QCoro::Task<void> stopAndSendRecording();
    QCoro::Task<void> cancelRecording();
    // Sends the field's text (Enter and the send button); nothing while a send
    // is under way or the field is empty. The field is cleared only when the
    // send succeeded and the text was not changed meanwhile.
    QCoro::Task<void> submit();

signals:
    // Once per change of a flag or of the recording duration.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _handleTextChange();
    void _stopTimer();
    void _endRecordingState();
    void _haptic(Haptic haptic) const;

    QPointer<QPlainTextEdit> _field;
    // The field as an object, for telling its events apart: it also filters
    // the field's own teardown, when the field is no text field any more and
    // reading _field would cast the dying object.
    const QObject *_fieldObject = nullptr;
    std::unique_ptr<VoiceRecorder> _recorder;
    Hooks _hooks;
    bool _hasText = false;
    bool _showEmojiPicker = false;
    bool _isRecording = false;
    bool _isSending = false;
    // The caret is known once the field had focus; before that an emoji is appended.
    bool _caretKnown = false;
    std::chrono::seconds _recordingDuration{0};
    std::optional<TimerId> _recordingTimer;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
