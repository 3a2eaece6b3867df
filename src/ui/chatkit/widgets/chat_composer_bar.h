#pragma once
// The input strip at the bottom of the three chat screens: the editing
// banner while an own message is edited, the quoted message while a reply is
// written, and the input row (emoji button, text field, attach button and the
// screen's send button) or, while a voice note records, the recording bar.
// It keeps no composer state: the flags come from ChatComposerState (follow())
// and the chat controller (reply, editing).

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "domain/models/reply_preview.h"
#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/chat_recording_bar.h"
#include "ui/chatkit/widgets/composer_banners.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "ui/runtime/animation_controller.h"

class QVBoxLayout;

namespace cv::ui {

class ChatComposerState;

class ChatComposerBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString &)> onTextChanged{};
        std::function<void()> onEmoji{};
        std::function<void()> onAttach{};
        std::function<void()> onSubmit{};
        std::function<void()> onCancelRecording{};
        std::function<void()> onStopAndSendRecording{};
        std::function<void()> onCancelReply{};
        std::function<void()> onCancelEditing{};
    };

    ChatComposerBar(QColor accent, const QString &hint, Actions actions, QWidget *parent = nullptr);

    ComposerTextField *textField() const { return _field; }
    // The screen's repeating orbit animation (the pill's highlight follows it).
    void setOrbit(AnimationController *orbit);
    // The screen's send or record button, right of the pill.
    void setSendSlot(QWidget *slot);
    // Takes the composer flags from `state` now and on every change.
    void follow(ChatComposerState *state);

    void setRecording(bool recording, std::chrono::seconds elapsed);
    void setEmojiOpen(bool open);
    void setHasText(bool hasText);
    void setEditing(bool editing);
    void setReply(const std::optional<ReplyPreview> &reply);

    bool hasText() const { return _hasText; }
    ReplyPreviewWidget *replyPreview() const { return _replyWidget; }
    ChatRecordingBar *recordingBar() const { return _recordingBar; }
    ChatEditingBanner *editingBanner() const { return _editingBanner; }
    QWidget *inputRow() const { return _inputRow; }
    ChatIconButton *emojiButton() const { return _emojiButton; }
    ChatIconButton *attachButton() const { return _attachButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Pill;
    void _rebuildReply();
    void _rebuildEditing();
    void _rebuildRecording();

    QColor _accent;
    Actions _actions;
    QVBoxLayout *_column = nullptr;
    QWidget *_replyBox = nullptr;
    QWidget *_inputRow = nullptr;
    Pill *_pill = nullptr;
    ComposerTextField *_field = nullptr;
    ChatIconButton *_emojiButton = nullptr;
    ChatIconButton *_attachButton = nullptr;
    QPointer<QWidget> _sendSlot;
    QPointer<ChatEditingBanner> _editingBanner;
    QPointer<ReplyPreviewWidget> _replyWidget;
    QPointer<ChatRecordingBar> _recordingBar;
    QPointer<AnimationController> _orbit;
    bool _recording = false;
    std::chrono::seconds _elapsed{0};
    bool _emojiOpen = false;
    bool _hasText = false;
    bool _editing = false;
    std::optional<ReplyPreview> _reply;
};

} // namespace cv::ui
