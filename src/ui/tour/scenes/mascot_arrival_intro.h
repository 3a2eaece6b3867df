#pragma once
// The mascot is flung onto the dashboard, lands on an anchor (the identity
// module) and says two lines. A tap after landing ends the present beat; the
// skip button ends the scene. onDone comes once: after the last beat, on
// skip, or never when the scene is removed first.

#include <QColor>
#include <functional>

#include "ui/runtime/animation_controller.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/bubble_cross_fade.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/tour_scene_base.h"
#include "ui/tour/scenes/tour_scene_timing.h"
#include "util/clock.h"

namespace cv::ui {

class Mascot;
class MascotSkipButton;
class SceneTransformEffect;

class MascotArrivalIntro : public TourSceneBase {
    Q_OBJECT
public:
    MascotArrivalIntro(QColor color, AnchorKey landKey, std::function<void()> onDone, QWidget *parent = nullptr);
    ~MascotArrivalIntro() override;

    int beat() const { return _beat; }
    bool landed() const { return _flingIn.value() >= 1.0; }
    // For tests: the views on screen.
    Mascot *mascot() const { return _mascot; }
    MascotBubble *bubble() const { return _bubbles.current(); }
    MascotSkipButton *skipButton() const { return _skip; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void sceneTapped(QPointF pos) override;
    void sceneResized() override;

private:
    void _scheduleBeat();
    void _advance();
    void _finish();
    void _applyFrame();
    void _buildBubble();
    void _placeBubbles();

    QColor _color;
    AnchorKey _landKey;
    std::function<void()> _onDone;
    AnimationController _idleMotion{kArrivalIdleMs, this};
    AnimationController _flingIn{kArrivalFlingMs, this};
    int _beat = 0;
    TimerId _beatTimer = 0;

    Mascot *_mascot = nullptr;
    // The beat whose bubble is shown (-1: none), the bubble and the one fading out.
    int _bubbleBeat = -1;
    BubbleCrossFade _bubbles{kSceneBubbleFadeMs, this};
    MascotSkipButton *_skip = nullptr;
};

} // namespace cv::ui
