#pragma once
// The roulette page: while the server searches, a spinning orbit in the
// middle; once a partner is found, the orbit carries the partner's photo,
// the partner's name, presence and details appear under it with the live
// conversation, and the composer opens at the bottom. A horizontal swipe of
// the orbit skips to the next partner, the flame in the header likes the
// partner, a mutual like plays the match celebration.
//
// The screen owns its controller (made through the ports, disposed when the
// page closes) and takes every service through RouletteScreenPorts, never
// from the global locator.
//
// The first visit during the guided tour is the swipe tutorial: the page runs
// on a controller serving made-up partners (drawn as mascots), without the
// composer or the partner's sheets, under the tutorial's director; when the
// tutorial ends it swaps in a real controller, or closes on "back".

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/account/report_reason.h"
#include "domain/models/identity.h"
#include "ui/chatkit/screen/chat_rules.h"
#include "ui/chatkit/widgets/chat_composer_bar.h"
#include "ui/chatkit/widgets/chat_composer_state.h"
#include "ui/chatkit/widgets/chat_media.h"
#include "ui/chatkit/widgets/chat_send_button.h"
#include "ui/chatkit/widgets/haptics.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/chatkit/widgets/orbit_frames.h"
#include "ui/chatkit/widgets/voice_recorder.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/roulette/roulette_services.h"
#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "util/lifetime_guard.h"

namespace cv::chat {
class RouletteController;
}

namespace cv::ui {
class AtmosphereBackground;
class ChatScreenHelper;
class DisconnectedBanner;
} // namespace cv::ui

namespace cv::roulette {

class RouletteHeader;
class RouletteMatchDetails;
class RouletteOrbitArea;
class RouletteSearchingInfo;
class RouletteConversationView;
class RouletteTapCounter;
class RouletteTutorialDirector;

struct RouletteScreenPorts {
    chat::RouletteServices services;
    // Makes the real controller the page runs on (it starts searching at
    // once); unset, a live RouletteController for the user. The swipe
    // tutorial makes its own and calls this when it ends.
    std::function<std::shared_ptr<chat::RouletteController>(const chat::RouletteServices &, const Identity &)>
        makeController{};
    // Media of the conversation's bubbles (images, voice).
    ui::ChatBubbleServices bubbles{};
    // The filter screen in the user's colour; completes when it is closed.
    std::function<QCoro::Task<void>(QWidget *from, QColor accent)> openFilter{};
    // Sends a report about the partner; true when the server took it.
    std::function<QCoro::Task<bool>(ReportReason reason, std::optional<QString> comment, QString partnerIdentityId,
                                    QString partnerUserUuid)>
        submitReport{};
    std::function<std::unique_ptr<ui::VoiceRecorder>()> newRecorder{};
    // The platform's image picker: the chosen file or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage{};
    ui::HapticFn haptic{};
    // Where the debug console's match preview anchors: called with both
    // colours and the orbit on every change, and with nullptr when the page closes.
    std::function<void(QColor own, QColor partner, QWidget *orbit, double radius)> anchorOrbit{};
};

class RouletteScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSpinSearchingMs = 6000;
    static constexpr qint64 kSpinFoundMs = 8000;
    static constexpr qint64 kSpinBurstMs = 500;
    static constexpr double kMaxDrag = 110;
    static constexpr double kDragHaptic = 90;
    static constexpr double kSwipeDistance = 100;
    static constexpr double kSwipeVelocity = 400;
    static constexpr double kSkipSpinTurns = 1.4;
    static constexpr int kCompactHeight = 560;
    static constexpr const char *kHint = "Say something...";
    // Frames per second of the idle orbit drawing (rings, loader), the send
    // button and the composer's rim highlight: the rates of the other chat
    // screens, so the page stays cheap while nobody touches it. Each repaint
    // of the send button also repaints the composer's pill under it.
    static constexpr int kOrbitFps = ui::OrbitFps::photo;
    static constexpr int kPillFps = ui::OrbitFps::pill;
    static constexpr int kSendFps = ui::OrbitFps::send;

    RouletteScreen(Identity me, RouletteScreenPorts ports, QWidget *parent = nullptr);
    ~RouletteScreen() override;

    chat::RouletteController *controller() const { return _controller.get(); }
    QColor ownColor() const;
    QColor partnerColor() const;
    bool isFound() const;
    bool isMutual() const;
    // Little vertical room: the orbit shrinks and the details fold away.
    bool isCompact() const;
    // The swipe tutorial runs (until its director ends it).
    bool isTutorial() const { return _isTutorial; }
    // Null outside the tutorial.
    RouletteTutorialDirector *tutorialDirector() const;
    // Photo switches made during the tutorial.
    int photoTapCount() const;

    RouletteHeader *header() const { return _header; }
    RouletteOrbitArea *orbitArea() const { return _orbit; }
    RouletteSearchingInfo *searchingInfo() const { return _searching; }
    RouletteConversationView *conversation() const { return _conversation; }
    QWidget *stage() const;
    // Null while no partner is shown.
    ui::ChatComposerBar *composer() const { return _composer; }
    ui::ChatComposerState *composerState() const { return _composerState; }
    ui::ChatSendButton *sendButton() const { return _sendButton; }
    ui::MatchCelebration *celebration() const { return _celebration; }
    ui::AnimationController &rotation() { return _rotation; }
    double spinAngle() const { return _spinAngle; }
    double dragOffset() const { return _dragOffset; }
    int imageIndex() const { return _imageIndex; }
    std::optional<QString> editingMessageId() const { return _editingMessageId; }
    QString toastMessage() const;
    // The message list with selection, copy, delete, jumps and reports.
    ui::ChatScreenHelper *chat() const { return _chat; }

    // The actions of the page (also reached through its controls).
    void openFilter();
    void startEditing(const QString &messageId);
    void cancelEditing();
    void showPartnerInfo();
    void onOrbitTap();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Stage;
    friend class Stage;

    void _onControllerUpdate();
    void _onMatchSignal();
    void _rebuild();
    void _layoutStage();
    void _layoutOverlays();
    void _buildComposer();
    void _dropComposer();
    void _syncComposer();
    void _syncCelebration();
    void _syncRows();
    void _stepFrames(double rotation);
    void _syncSelection();
    ui::ChatRules _rules();
    void _animateBackground();
    void _haptic(ui::Haptic haptic) const;
    void _close();
    std::shared_ptr<chat::RouletteController> _makeRealController();
    void _attachController();
    void _detachController();
    void _buildTutorialDirector();
    void _syncTutorialPhoto();
    // The director's spin: as a swipe of the orb.
    void _spinTutorial();
    // Ends the tour; `leave` closes the page, otherwise the real roulette starts here.
    void _finishTutorial(bool leave);
    QCoro::Task<void> _runFilter();
    QCoro::Task<void> _blockPartner(QString partnerId);

    // Drags and taps on the stage.
    void _dragUpdate(double dx);
    void _dragEnd(double velocity);
    void _startSpin(double from, double to);

    Identity _me;
    RouletteScreenPorts _ports;
    std::shared_ptr<chat::RouletteController> _controller;
    quint64 _controllerListener = 0;
    quint64 _matchListener = 0;

    ui::AnimationController _rotation{kSpinFoundMs, this};
    ui::AnimationController _clickReaction{150, this};
    ui::AnimationController _ripple{2500, this};
    ui::AnimationController _matchText{2200, this};
    ui::AnimationController _searchSpin{2600, this};
    ui::AnimationController _backgroundFade{900, this};
    // The rotation as drawn: follows _rotation at kOrbitFps, kSendFps and kPillFps.
    ui::AnimationController _orbitFrames{kSpinFoundMs, this};
    ui::AnimationController _sendFrames{kSpinFoundMs, this};
    ui::AnimationController _pillFrames{kSpinFoundMs, this};
    std::optional<std::pair<double, double>> _spinAnimation;
    double _spinAngle = 0;
    double _dragOffset = 0;
    double _tilt = 0;
    bool _isDragging = false;
    bool _pastThreshold = false;
    int _imageIndex = 0;
    std::optional<QString> _editingMessageId;
    QColor _backgroundFrom, _backgroundTo;
    ui::AnimatedValue _shownOffset;
    ui::AnimatedValue _orbitTop;
    bool _wasFound = false;
    std::optional<QString> _composerPartner;
    bool _isTutorial = false;
    bool _tutorialFinished = false;
    RouletteTapCounter *_photoTaps = nullptr;
    QPointer<RouletteTutorialDirector> _director;

    ui::AtmosphereBackground *_background = nullptr;
    QWidget *_column = nullptr;
    RouletteHeader *_header = nullptr;
    ui::DisconnectedBanner *_banner = nullptr;
    Stage *_stage = nullptr;
    RouletteOrbitArea *_orbit = nullptr;
    RouletteSearchingInfo *_searching = nullptr;
    RouletteConversationView *_conversation = nullptr;
    QPointer<ui::MatchCelebration> _celebration;
    QWidget *_composerBox = nullptr;
    QPointer<ui::EmojiPickerPanel> _emojiPanel;
    QPointer<ui::ChatComposerBar> _composer;
    QPointer<ui::ChatComposerState> _composerState;
    QPointer<ui::ChatSendButton> _sendButton;
    ui::ChatScreenHelper *_chat = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::roulette
