#pragma once
// The conversation with one Safespace match: the partner's name, photo and
// presence, the Safespace messages above the pair's earlier roulette chat,
// the partner's typing, and the composer. The message list, selection,
// copying, the delete question, toasts, jumps and the report flow come from
// the chats' shared screen helper; this screen gives it the Safespace rules.
//
// It closes its own page when the partner ends the match, whatever dialog
// is open at the time (the page's own dialogs close with it).

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "domain/models/match.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/haptics.h"
#include "ui/chatkit/widgets/voice_recorder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/safespace/chat_screen/safespace_chat_source.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class AtmosphereBackground;
class ChatComposerBar;
class ChatComposerState;
class ChatMessageList;
class ChatScreenHelper;
class ChatSendButton;
class EmojiPickerPanel;
class TypingIndicator;
template <typename Params> class PainterView;
struct DriftingRingsPainter;
} // namespace cv::ui

namespace cv::safespace {

class SafespaceChatEmptyState;
class SafespaceChatHeader;

// A report about the partner, as the report service takes it.
struct SafespaceReport {
    ReportReason reason = ReportReason::other;
    std::optional<QString> comment;
    std::optional<QString> reportedIdentityId;
    QString reportedUserUuid;
    std::optional<QString> attachedContext;
};

// What the screen takes from the program (the route fills it from the
// service locator; tests and the gallery hand in their own).
struct SafespaceChatScreenPorts {
    // The conversation with the match (the program: SafeSpaceChatController).
    std::function<std::shared_ptr<SafespaceChatSource>(const Match &)> openChat;
    // The user's own identity colour; none gives the Safespace violet.
    std::optional<QColor> accent;
    ui::ChatBubbleServices bubbles;
    std::function<std::unique_ptr<ui::VoiceRecorder>()> newRecorder;
    // The platform image picker: the chosen file, or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
    // Follows the partner's presence (user uuid); answers the stop action.
    std::function<std::function<void()>(const QString &userUuid, std::function<void(bool online)> onChange)>
        watchPresence;
    // Sends a report; true when the server took it.
    std::function<QCoro::Task<bool>(SafespaceReport)> submitReport;
    ui::HapticFn haptic;
};

class SafeSpaceChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kOrbitMs = 8000;
    static constexpr qint64 kBackgroundMs = 6000;
    static constexpr qint64 kBackgroundSteps = 180;
    static constexpr qint64 kEmojiPanelMs = 250;
    static constexpr int kColumnMaxWidth = 860;
    static constexpr const char *kHint = "Write a message...";
    static constexpr const char *kNotSent = "Message not sent";
    static inline const QColor kDefaultAccent = QColor(0x7C, 0x4D, 0xFF);

    SafeSpaceChatScreen(Match match, SafespaceChatScreenPorts ports, QWidget *parent = nullptr);
    ~SafeSpaceChatScreen() override;

    const Match &match() const { return _match; }
    QColor accent() const { return _accent; }
    SafespaceChatSource *source() const { return _source.get(); }
    SafespaceChatHeader *header() const { return _header; }
    ui::ChatScreenHelper *helper() const { return _helper; }
    ui::ChatMessageList *messageList() const;
    SafespaceChatEmptyState *emptyState() const { return _empty; }
    ui::TypingIndicator *typingIndicator() const { return _typing; }
    ui::EmojiPickerPanel *emojiPanel() const { return _emoji; }
    ui::ChatComposerBar *composer() const { return _composer; }
    ui::ChatComposerState *composerState() const { return _composerState; }
    ui::ChatSendButton *sendButton() const { return _send; }
    ui::AnimationController *orbit() { return &_orbit; }
    const std::optional<QString> &editingId() const { return _editingId; }
    bool isOnline() const { return _online; }
    // The message with `id` as the list shows it now, or nothing.
    std::optional<SafeSpaceMessage> shownMessage(const QString &id) const;

    // The back control, key or gesture: a selection is cleared first and
    // the page stays; otherwise the page closes.
    void handleBack();
    void startEditing(const SafeSpaceMessage &message);
    void cancelEditing();
    void showReportSheet();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<bool> _submit(QString text);
    QCoro::Task<void> _previewImage(QString path);

    void _buildComposer(QWidget *column);
    void _wireHelper();
    void _onUpdate();
    void _syncComposer();
    void _onSelectionChanged();
    void _setOnline(bool online);
    void _showError(const QString &text);
    void _hideEmojiPanel();
    void _tapSend();
    void _closePage();
    void _haptic(ui::Haptic haptic) const;

    Match _match;
    SafespaceChatScreenPorts _ports;
    QColor _accent;
    std::shared_ptr<SafespaceChatSource> _source;
    SafespaceChatSource::ListenerId _listener = 0;
    std::function<void()> _stopPresence;
    bool _online = false;
    bool _closing = false;
    std::optional<QString> _editingId;
    // The visible messages by id, as last shown.
    QHash<QString, SafeSpaceMessage> _shown;

    ui::AnimationController _orbit{kOrbitMs, this};
    // The orbits as drawn: they follow _orbit at the rates of ui::OrbitFps,
    // so an idle page repaints only as often as they move.
    ui::AnimationController _avatarFrames{kOrbitMs, this};
    ui::AnimationController _pillFrames{kOrbitMs, this};
    ui::AnimationController _sendFrames{kOrbitMs, this};
    ui::AnimationController _backgroundLoop{kBackgroundMs, this};
    ui::AnimationController _emojiReveal{kEmojiPanelMs, this};
    ui::AtmosphereBackground *_background = nullptr;
    QWidget *_column = nullptr;
    SafespaceChatHeader *_header = nullptr;
    ui::ChatScreenHelper *_helper = nullptr;
    QWidget *_area = nullptr;
    ui::PainterView<ui::DriftingRingsPainter> *_rings = nullptr;
    SafespaceChatEmptyState *_empty = nullptr;
    ui::TypingIndicator *_typing = nullptr;
    QWidget *_emojiHolder = nullptr;
    ui::EmojiPickerPanel *_emoji = nullptr;
    ui::ChatComposerBar *_composer = nullptr;
    ui::ChatComposerState *_composerState = nullptr;
    ui::ChatSendButton *_send = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::safespace
