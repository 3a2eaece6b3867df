#pragma once
// The end of the tour: the mascot glides from an anchor (the Safespace
// button) to the middle, celebrates, says goodbye and shoots off the top of
// the screen. A tap while it waits starts the exit at once; the skip button
// ends the scene at any time. onDone comes once.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <optional>

#include "ui/runtime/animation_controller.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/tour_scene_base.h"
#include "ui/tour/scenes/tour_scene_timing.h"
#include "util/clock.h"

namespace cv::ui {

class Mascot;
class MascotSkipButton;
class SceneTransformEffect;

class MascotFarewell : public TourSceneBase {
    Q_OBJECT
public:
    MascotFarewell(QColor color, AnchorKey startKey, std::function<void()> onDone, QWidget *parent = nullptr);
    ~MascotFarewell() override;

    // For tests: where the scene stands.
    bool gathered() const { return _gather.status() == AnimationStatus::completed; }
    bool exitStarted() const { return _exitStarted; }
    double exitValue() const { return _exit.value(); }
    std::optional<QPointF> start() const { return _start; }
    Mascot *mascot() const { return _mascot; }
    MascotBubble *bubble() const { return _bubble; }
    MascotSkipButton *skipButton() const { return _skip; }
    double scrimOpacity() const { return _frame.scrimOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void sceneTapped(QPointF pos) override;
    void sceneResized() override;

private:
    void _resolveStart();
    void _startExit();
    void _finish();
    void _applyFrame();
    void _buildBubble(bool shown);

    QColor _color;
    AnchorKey _startKey;
    std::function<void()> _onDone;
    AnimationController _idleMotion{kFarewellIdleMs, this};
    AnimationController _gather{kFarewellGatherMs, this};
    AnimationController _exit{kFarewellExitMs, this};
    AnimationController _scrimFade{kFarewellScrimMs, this};
    TimerId _exitTimer = 0;
    bool _exitStarted = false;
    std::optional<QPointF> _start;
    FarewellFrame _frame;

    Mascot *_mascot = nullptr;
    QPointer<MascotBubble> _bubble;
    MascotSkipButton *_skip = nullptr;
};

} // namespace cv::ui
