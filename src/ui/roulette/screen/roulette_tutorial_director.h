#pragma once
// The swipe tutorial's narrator, laid over the whole roulette page: a scrim
// darkening the lower part, the mascot at the bottom, a bubble with the
// beat's words (or the ready card at the end) and "SKIP". It walks through
// the beats of RouletteTutorialBeats: beat timers on the application clock,
// the roulette's changes, the photo switches and taps on the scrim move it
// on, and it spins or likes for the user when they wait too long.
//
// The director itself takes no input, so the orb, its swipe and the flame of
// the page below stay usable; what must be tapped (the skip button, the
// ready card, the scrim in the beats that wait for a tap) lies on a control
// layer it keeps just above itself in the same parent.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "ui/roulette/screen/roulette_tutorial_beats.h"
#include "ui/roulette/screen/roulette_tutorial_ready_card.h"
#include "ui/roulette/screen/roulette_tutorial_tap_hint.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "util/clock.h"

namespace cv::chat {
class RouletteController;
}

namespace cv::ui {
class Mascot;
} // namespace cv::ui

namespace cv::roulette {

class RouletteTapCounter;

class RouletteTutorialDirector : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMascotSize = 124;
    static constexpr int kMascotBottom = 24;
    static constexpr int kNarrationBottom = 162;
    static constexpr int kMaxNarrationWidth = 320;
    static constexpr int kHintGap = 10;
    // The scrim is clear above this share of the height.
    static constexpr double kScrimClear = 0.45;

    // The three endings run at most once between them, however many taps
    // arrive before the page reacts.
    RouletteTutorialDirector(std::shared_ptr<chat::RouletteController> controller, QColor color,
                             RouletteTapCounter *photoTaps, std::function<void()> onSpin,
                             std::function<void()> onToggleLike, std::function<void()> onStartForReal,
                             std::function<void()> onBack, std::function<void()> onSkip, QWidget *parent);
    ~RouletteTutorialDirector() override;

    TutorialBeat beat() const { return _beats.beat(); }
    bool spun() const { return _beats.spun(); }
    ui::Mascot *mascot() const { return _mascot; }
    // Null in the ready beat.
    ui::MascotBubble *bubble() const { return _bubble; }
    // Null outside the beats that wait for a tap.
    RouletteTutorialTapHint *tapHint() const { return _tapHint; }
    // Null outside the ready beat.
    RouletteTutorialReadyCard *readyCard() const { return _readyCard; }
    ui::MascotSkipButton *skipButton() const { return _skip; }
    // The layer of the controls above the director (see the header comment).
    QWidget *controls() const;

    // Above the page's other layers, the control layer on top.
    void bringToFront();
    // A tap on the dimmed lower area: moves the narration on where the beat waits for one.
    void tapScrim();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Controls;

    void _apply(const RouletteTutorialBeats::Step &step);
    void _moveTo(TutorialBeat beat);
    void _cancelTimers();
    void _onTimer();
    void _onControllerChanged();
    void _syncNarration();
    void _layout();
    void _end(const std::function<void()> &ending);
    double _narrationWidth() const;

    std::shared_ptr<chat::RouletteController> _controller;
    QColor _color;
    QPointer<RouletteTapCounter> _photoTaps;
    std::function<void()> _onSpin, _onToggleLike, _onStartForReal, _onBack, _onSkip;
    RouletteTutorialBeats _beats;
    std::vector<TimerId> _timers;
    quint64 _listener = 0;
    bool _ended = false;
    // What the bubble shows now (it is built anew only when this changes).
    std::optional<TutorialNarration> _shown;
    std::optional<TutorialBeat> _shownBeat;
    double _shownWidth = -1;

    ui::Mascot *_mascot = nullptr;
    QPointer<ui::MascotBubble> _bubble;
    QPointer<RouletteTutorialTapHint> _tapHint;
    QPointer<RouletteTutorialReadyCard> _readyCard;
    QPointer<Controls> _controls;
    QPointer<ui::MascotSkipButton> _skip;
};

} // namespace cv::roulette
