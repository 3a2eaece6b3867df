#pragma once
// The page of one private chat with a past roulette partner: header (or the
// selection header), the partner's profile, the conversation over its
// background rings, the typing line, the emoji panel, toasts and the
// composer; the match celebration plays over it when the like turns mutual.
// The page owns its PrivateChatController and disposes of it when it goes.
//
//   auto *page = new PrivateChatScreen(partner, ports);   // the route fills the ports

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "domain/models/chat_message.h"
#include "domain/models/identity.h"
#include "ui/chat/private_chat_services.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/haptics.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/chatkit/widgets/voice_recorder.h"
#include "ui/runtime/animation_controller.h"
#include "ui/runtime/safe_controller.h"
#include "util/lifetime_guard.h"

namespace cv::ui {
class AtmosphereBackground;
class ChatComposerBar;
class ChatComposerState;
class ChatScreenHelper;
class EmojiPickerPanel;
class TypingIndicator;
} // namespace cv::ui

namespace cv::chat {

class PrivateChatController;
class PrivateChatHeader;
class PrivateChatProfile;
class PrivateChatSendButton;

// What the page needs from the running program; the route fills it, tests
// give their own. An empty hook turns its feature off.
struct PrivateChatScreenPorts {
    PrivateChatServices services{};
    ui::ChatBubbleServices bubbles{};
    // Blocks the partner (identity id); true when the server took it.
    std::function<QCoro::Task<bool>(QString partnerIdentityId)> blockUser{};
    // Reports the partner: details, reason, identity id, account uuid and the transcript.
    std::function<QCoro::Task<bool>(std::optional<QString> details, ReportReason reason,
                                    std::optional<QString> identityId, QString userUuid,
                                    std::optional<QString> transcript)>
        submitReport{};
    std::function<std::unique_ptr<ui::VoiceRecorder>()> newRecorder{};
    // The platform's image picker: a file path or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage{};
    ui::HapticFn haptic{};
    // Leaves the page; empty: the nearest navigator pops it.
    std::function<void(QWidget *page)> leave{};
    // The debug console's match preview anchors at the profile orbit (own
    // colour, partner colour, the orbit's widget, orbit size); unregistered
    // with the same widget when the page goes.
    std::function<void(QColor own, QColor partner, QWidget *orbit, double size)> registerDebugOrbit{};
    std::function<void(QWidget *orbit)> unregisterDebugOrbit{};
};

class PrivateChatScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kHint = "Say something…";
    static constexpr double kOrbitSize = 72;
    static constexpr qint64 kOrbitMs = 8000;
    static constexpr qint64 kBackgroundMs = 6000;
    static constexpr qint64 kProfileOrbitMs = 10'000;
    static constexpr qint64 kClickReactionMs = 150;
    static constexpr int kBackgroundSteps = 180;
    static constexpr qint64 kEmojiRevealMs = 250;

    PrivateChatScreen(Identity partner, PrivateChatScreenPorts ports, QWidget *parent = nullptr);
    ~PrivateChatScreen() override;

    const std::shared_ptr<PrivateChatController> &controller() const { return _controller; }
    QColor partnerColor() const { return _partnerColor; }
    QColor myColor() const { return _myColor; }
    PrivateChatHeader *header() const { return _header; }
    PrivateChatProfile *profile() const { return _profile; }
    ui::ChatScreenHelper *helper() const { return _helper; }
    ui::ChatComposerBar *composer() const { return _composerBar; }
    ui::ChatComposerState *composerState() const { return _composer; }
    PrivateChatSendButton *sendButton() const { return _sendButton; }
    ui::EmojiPickerPanel *emojiPanel() const { return _emoji; }
    ui::TypingIndicator *typingIndicator() const { return _typing; }
    ui::MatchCelebration *celebration() const { return _celebration; }
    std::optional<QString> editingMessageId() const { return _editingMessageId; }

    // The partner's sheet (report, block), as a long press on the photo opens it.
    void showProfileSheet();
    void showReportSheet();
    void showBlockSheet();
    void startEditing(const ChatMessage &message);
    void cancelEditing();
    // The system back: clears a selection first, else leaves.
    void goBack();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Conversation;

    void _buildComposer(QWidget *parent);
    void _onControllerChanged();
    void _onComposerChanged();
    void _syncRows();
    void _syncSendActions();
    void _onMatchSignal();
    void _switchImage();
    void _onClickReactionStatus(ui::AnimationStatus status);
    void _leave();
    void _haptic(ui::Haptic haptic) const;
    QCoro::Task<bool> _sendText(QString text);
    QCoro::Task<void> _previewImage(QString path);
    QCoro::Task<void> _sendVoice(QString path);
    QCoro::Task<void> _sendImage(QString path, bool oneTime, std::optional<QString> caption);
    QCoro::Task<bool> _submitReport(ReportReason reason, std::optional<QString> details);
    QCoro::Task<void> _confirmBlock();

    Identity _partner;
    PrivateChatScreenPorts _ports;
    std::shared_ptr<PrivateChatController> _controller;
    QColor _myColor;
    QColor _partnerColor;
    ui::AnimationController _orbit{kOrbitMs, this};
    ui::AnimationController _bg{kBackgroundMs, this};
    ui::AnimationController _profileOrbit{kProfileOrbitMs, this};
    // The orbits as drawn: they follow _orbit and _profileOrbit at the rates
    // of ui::OrbitFps, so an idle page repaints only as often as they move.
    ui::AnimationController _pillFrames{kOrbitMs, this};
    ui::AnimationController _sendFrames{kOrbitMs, this};
    ui::AnimationController _profileFrames{kProfileOrbitMs, this};
    ui::AnimationController _clickReaction{kClickReactionMs, this};
    ui::AnimationController _emojiReveal{kEmojiRevealMs, this};
    SafeController::ListenerId _listener = 0;
    SafeController::ListenerId _matchListener = 0;
    ui::AtmosphereBackground *_background = nullptr;
    PrivateChatHeader *_header = nullptr;
    PrivateChatProfile *_profile = nullptr;
    ui::ChatScreenHelper *_helper = nullptr;
    Conversation *_conversation = nullptr;
    ui::TypingIndicator *_typing = nullptr;
    ui::EmojiPickerPanel *_emoji = nullptr;
    ui::ChatComposerBar *_composerBar = nullptr;
    ui::ChatComposerState *_composer = nullptr;
    PrivateChatSendButton *_sendButton = nullptr;
    QPointer<ui::MatchCelebration> _celebration;
    int _imageIndex = 0;
    std::optional<QString> _editingMessageId;
    bool _leaving = false;
    LifetimeGuard _lifetime;
};

} // namespace cv::chat
