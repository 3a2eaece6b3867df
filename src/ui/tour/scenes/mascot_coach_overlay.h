#pragma once
// The coach: dims the whole screen, rings the control a step is about, stands
// the mascot beside it with a speech bubble and moves on by taps until the
// last step. It swallows all input, so the screen beneath waits while it is
// up. Ending (past the last step, or "SKIP") is reported at most once.

#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "ui/runtime/animated_value.h"
#include "ui/runtime/animation_controller.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/after_frame.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/bubble_cross_fade.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_coach_layout.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/play_emotion.h"
#include "ui/tour/scenes/tour_scene_base.h"

namespace cv::ui {

struct MascotCoachStep {
    // The control the step is about; null for a step that only talks.
    AnchorKey targetKey;
    MascotState state = MascotState::talking;
    // The mascot rocks to and fro during the step.
    bool wiggle = false;
    QString title;
    QString text;
};

class MascotCoachOverlay : public TourSceneBase {
    Q_OBJECT
public:
    static constexpr qint64 kMotionMs = 1800;
    static constexpr qint64 kGlideMs = 850;
    static constexpr qint64 kBubbleFadeMs = 320;
    static constexpr qint64 kPlayEmotionMs = 1500;

    MascotCoachOverlay(std::vector<MascotCoachStep> steps, QColor color, AnchorKey slotKey,
                       std::function<void()> onComplete, std::function<void()> onSkip, bool tapAnywhere,
                       QWidget *parent = nullptr);
    ~MascotCoachOverlay() override;

    int currentIndex() const { return _index; }
    const MascotCoachStep &currentStep() const { return _steps[static_cast<std::size_t>(_index)]; }
    // The target's box as last measured; none before a measurement.
    std::optional<QRectF> targetRect() const { return _targetRect; }
    std::optional<QPointF> slotCentre() const { return _slotCentre; }
    // The rectangle the step rings: none for a step without target.
    std::optional<QRectF> effectiveRect() const;
    MascotCoachLayout layoutNow() const;
    std::optional<MascotState> playEmotion() const { return _emotion.state(); }
    bool showsMascot() const;

    Mascot *mascot() const { return _mascot; }
    MascotBubble *bubble() const { return _bubbles.current(); }
    MascotSkipButton *skipButton() const { return _skip; }

    // What a tap at `pos` (overlay coordinates) does; the same path as a click.
    void tapAt(QPointF pos);
    // A fling of the mascot: celebrates for 1.5 s.
    void playFling();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void sceneTapped(QPointF pos) override { tapAt(pos); }

private:
    void _advance();
    void _complete();
    void _skipTapped();
    void _measure();
    void _rebuild();
    void _placeMascot();
    void _placeBubble(const MascotCoachLayout &layout);
    void _showBubbleForStep(int previousIndex);
    double _pulse() const;

    std::vector<MascotCoachStep> _steps;
    QColor _color;
    AnchorKey _slotKey;
    std::function<void()> _onComplete;
    std::function<void()> _onSkip;
    bool _tapAnywhere;

    int _index = 0;
    std::optional<QRectF> _targetRect;
    std::optional<QPointF> _slotCentre;
    // The slot could not be found when measured: the mascot talks from the
    // default place instead of staying away.
    bool _slotMissing = false;
    std::optional<QSize> _lastSize;
    bool _measureSlot = true;
    int _bubbleStep = -1;
    std::optional<MascotCoachLayout> _shownLayout;

    AnimationController _motion;
    AnimatedValue _mascotLeft;
    AnimatedValue _mascotTop;
    AfterFrame _afterFrame;
    QPointer<Mascot> _mascot;
    QPointer<MascotSkipButton> _skip;
    BubbleCrossFade _bubbles;
    PlayEmotion _emotion;
};

} // namespace cv::ui
