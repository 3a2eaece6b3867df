/*
 * Builds the strip as one column: editing banner, reply box, then the input row or the recording
 * bar. State comes in through the setters, which follow() calls for the composer's flags, and user
 * input goes out through the optional callbacks in Actions. The banner, the quote and the
 * recording bar are created when needed and deleted afterwards, while the input row lives as long
 * as the bar and is only hidden. Orbit and text changes both copy the pill's current parameters,
 * change one field and hand them back, so neither loses the other's value.
 */
#include "ui/chatkit/widgets/chat_composer_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/chatkit/widgets/chat_input_pill_painter.h"
#include "ui/chatkit/widgets/chat_recording_bar.h"
#include "ui/chatkit/widgets/composer_banners.h"
#include "ui/chatkit/widgets/composer_text_field.h"
#include "ui/chatkit/widgets/reply_preview_widget.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr int kPillMinHeight = 46;
constexpr int kReplyGap = 6;
constexpr int kSlotGap = 10;
} // namespace

// The pill repaints alone on each orbit tick; the rest of the bar does not.
class ChatComposerBar::Pill : public QWidget {
public:
    explicit Pill(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        setMinimumHeight(kPillMinHeight);
    }
    void setParams(const ChatInputPillPainter &params) {
        if (params == _params) return;
        // The new parameters with the old orbit put in: if these equal the current ones, the orbit
        // is all that changed. Orbit 0.2 to 0.3 alone repaints the rim; if `active` flips in the
        // same call, the whole pill is repainted.
        ChatInputPillPainter sameOrbit = params;
        sameOrbit.orbit = _params.orbit;
        const bool orbitOnly = sameOrbit == _params;
        _params = params;
        // An orbit step moves the rim's highlight alone: the text field and
        // buttons inside the pill are not repainted for it.
        if (orbitOnly)
            update(chatInputPillRim(size(), _params.radius));
        else
            update();
    }
    const ChatInputPillPainter &params() const { return _params; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        paintChatInputPill(canvas, QSizeF(size()), _params);
    }

private:
    ChatInputPillPainter _params;
};

ChatComposerBar::ChatComposerBar(QColor accent, const QString &hint, Actions actions, QWidget *parent)
    : QWidget(parent), _accent(accent), _actions(std::move(actions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(12, 10, 12, 12);
    _column->setSpacing(0);

    _replyBox = new QWidget(this);
    auto *replyLayout = new QVBoxLayout(_replyBox);
    // The gap to the input row belongs to the box, so it disappears with the box when there is no
    // quote.
    replyLayout->setContentsMargins(0, 0, 0, kReplyGap);
    replyLayout->setSpacing(0);
    _replyBox->hide();
    _column->addWidget(_replyBox);

    _inputRow = new QWidget(this);
    auto *row = new QHBoxLayout(_inputRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSlotGap);
    _pill = new Pill(_inputRow);
    auto *pillRow = new QHBoxLayout(_pill);
    pillRow->setContentsMargins(6, 4, 6, 4);
    pillRow->setSpacing(2);
    _emojiButton = new ChatIconButton(
        chat_icons::emoji, 20, whiteAt(0.25),
        [this] {
            if (_actions.onEmoji) _actions.onEmoji();
        },
        _pill);
    _field = new ComposerTextField(hint, _pill);
    _field->setAccent(accent);
    _attachButton = new ChatIconButton(
        chat_icons::attach, 20, whiteAt(0.30),
        [this] {
            if (_actions.onAttach) _actions.onAttach();
        },
        _pill);
    // Bottom alignment keeps the buttons on the lowest line when the field makes the pill taller.
    pillRow->addWidget(_emojiButton, 0, Qt::AlignBottom);
    pillRow->addWidget(_field, 1, Qt::AlignVCenter);
    pillRow->addWidget(_attachButton, 0, Qt::AlignBottom);
    row->addWidget(_pill, 1, Qt::AlignBottom);
    _column->addWidget(_inputRow);

    // _hasText is what setHasText() last said, not a look at the field, so Enter submits only once
    // follow() or the screen has reported text.
    _field->setOnSubmit([this] {
        // Enter with an empty field does nothing (and breaks no line).
        if (_hasText && _actions.onSubmit) _actions.onSubmit();
    });
    // Fires for changes made by code as well, so clearing the field after a send reports an empty
    // text.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        if (_actions.onTextChanged) _actions.onTextChanged(_field->toPlainText());
    });
    _pill->setParams(ChatInputPillPainter{.accent = _accent, .orbit = 0, .active = false});
}

void ChatComposerBar::setOrbit(AnimationController *orbit) {
    // Cuts only the links from this animation to the pill; other listeners of the screen's
    // animation stay connected.
    if (_orbit) disconnect(_orbit, nullptr, _pill, nullptr);
    _orbit = orbit;
    if (!orbit) return;
    // The pill is the context object, so the connection ends with it. After setOrbit(nullptr) the
    // highlight stays where the last step left it.
    connect(orbit, &AnimationController::valueChanged, _pill, [this](double value) {
        ChatInputPillPainter params = _pill->params();
        params.orbit = value;
        _pill->setParams(params);
    });
}

// The bar takes the slot over: adding it to the row makes it a child of the input row, and
// replacing it deletes the old one. It is hidden with the row while a recording runs.
void ChatComposerBar::setSendSlot(QWidget *slot) {
    auto *row = static_cast<QHBoxLayout *>(_inputRow->layout());
    if (_sendSlot) {
        row->removeWidget(_sendSlot);
        // Deleted later, so that an old button can still finish an event it is handling.
        _sendSlot->deleteLater();
    }
    _sendSlot = slot;
    if (slot) row->addWidget(slot, 0, Qt::AlignBottom);
}

void ChatComposerBar::follow(ChatComposerState *state) {
    // Runs on each change, once a second during a recording, so the setters it calls have to be
    // cheap when nothing is new.
    auto sync = [this, state] {
        setRecording(state->isRecording(), state->recordingDuration());
        setEmojiOpen(state->showEmojiPicker());
        setHasText(state->hasText());
    };
    connect(state, &ChatComposerState::changed, this, sync);
    // changed() tells only of later changes; this call takes over what the state holds already,
    // such as a draft's text.
    sync();
}

void ChatComposerBar::setRecording(bool recording, std::chrono::seconds elapsed) {
    const bool switched = recording != _recording;
    _recording = recording;
    // Stored before the rebuild, which hands it to the new recording bar.
    _elapsed = elapsed;
    // Only a start or an end rebuilds. The ticks in between just set the time, so the recording
    // bar and its buttons stay the same widgets.
    if (switched)
        _rebuildRecording();
    else if (_recordingBar)
        _recordingBar->setElapsed(elapsed);
}

void ChatComposerBar::setEmojiOpen(bool open) {
    _emojiOpen = open;
    // Only tints the button; the picker itself is not shown or hidden here.
    _emojiButton->setColor(open ? withOpacity(_accent, 0.85) : whiteAt(0.25));
}

void ChatComposerBar::setHasText(bool hasText) {
    _hasText = hasText;
    ChatInputPillPainter params = _pill->params();
    params.active = hasText;
    _pill->setParams(params);
}

void ChatComposerBar::setEditing(bool editing) {
    if (editing == _editing) return;
    _editing = editing;
    _rebuildEditing();
    // The quote depends on the editing flag too: it goes when editing starts and comes back from
    // _reply when editing ends.
    _rebuildReply();
}

void ChatComposerBar::setReply(const std::optional<ReplyPreview> &reply) {
    if (reply == _reply) return;
    _reply = reply;
    _rebuildReply();
}

void ChatComposerBar::_rebuildEditing() {
    // Deleting a null pointer does nothing, and the QPointer turns null afterwards, so
    // editingBanner() never returns a deleted widget. The layout drops a deleted child by itself.
    delete _editingBanner;
    if (!_editing) return;
    _editingBanner = new ChatEditingBanner(
        _accent,
        [this] {
            if (_actions.onCancelEditing) _actions.onCancelEditing();
        },
        this);
    // Index 0 keeps the banner above the reply box, which was added in the constructor.
    _column->insertWidget(0, _editingBanner);
}

void ChatComposerBar::_rebuildReply() {
    delete _replyWidget;
    // While an own message is edited the quote stays hidden.
    if (!_reply || _editing) {
        _replyBox->hide();
        return;
    }
    _replyWidget = new ReplyPreviewWidget(
        *_reply, _accent,
        [this] {
            if (_actions.onCancelReply) _actions.onCancelReply();
        },
        QString(), _replyBox);
    _replyBox->layout()->addWidget(_replyWidget);
    _replyBox->show();
}

void ChatComposerBar::_rebuildRecording() {
    delete _recordingBar;
    if (!_recording) {
        // Back to the input row with the text as it was.
        _inputRow->show();
        return;
    }
    // Hidden, not deleted: the field keeps its text and caret, and a hidden row takes no space in
    // the column.
    _inputRow->hide();
    _recordingBar = new ChatRecordingBar(
        _accent, _elapsed,
        [this] {
            if (_actions.onCancelRecording) _actions.onCancelRecording();
        },
        [this] {
            if (_actions.onStopAndSendRecording) _actions.onStopAndSendRecording();
        },
        this);
    _column->addWidget(_recordingBar);
}

void ChatComposerBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The widget itself is translucent, so the strip's background is painted here, with a line one
    // pixel high along the top edge.
    painter.fillRect(rect(), argb(0xFF050508));
    painter.fillRect(QRectF(0, 0, width(), 1), whiteAt(0.06));
}

} // namespace cv::ui
