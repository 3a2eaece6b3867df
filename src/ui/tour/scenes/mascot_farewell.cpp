/*
 * Plays the mascot's goodbye as a chain of timed steps: the gather animation completes, a wait
 * timer runs, the exit animation plays, and the scene finishes. Four controllers drive it, and a
 * value change in any of them runs _applyFrame, which asks farewellFrame for a complete
 * description of the moment and copies it to the mascot, bubble and scrim. A tap can cut the wait
 * short and the skip button can end the scene early, so _exitStarted, _exitTimer and finished()
 * guard the steps against running twice.
 */
#include "ui/tour/scenes/mascot_farewell.h"

#include <QPainter>
#include <cmath>

#include "ui/runtime/painter_canvas.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/entrance_painters.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {

MascotFarewell::MascotFarewell(QColor color, AnchorKey startKey, std::function<void()> onDone, QWidget *parent)
    : TourSceneBase(parent, SceneInput::taps), _color(std::move(color)), _startKey(std::move(startKey)),
      _onDone(std::move(onDone)) {
    _mascot = new Mascot(sceneMascotParams(_color, kFarewellMascotSize, MascotState::happy), this);
    _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _mascot->hide();
    _skip = new MascotSkipButton([this] { _finish(); }, false, this);

    for (AnimationController *controller : {&_idleMotion, &_gather, &_exit, &_scrimFade})
        connect(controller, &AnimationController::valueChanged, this, [this] { _applyFrame(); });
    connect(&_gather, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        // The skip button can finish the scene during the glide, hence the finished() test before
        // a wait is armed. The id is kept so that a tap, the finish or the destructor can cancel
        // the wait.
        if (status != AnimationStatus::completed || finished()) return;
        _exitTimer = Clock::instance().schedule(
            kFarewellWaitMs,
            [this] {
                _exitTimer = 0;
                _startExit();
            },
            this);
        _applyFrame();
    });
    connect(&_exit, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::completed) _finish();
    });
    _idleMotion.repeat();
    // The start point is measured once the screen has been laid out.
    afterNextFrame([this] {
        _resolveStart();
        _scrimFade.forward();
        _gather.forward();
        _applyFrame();
    });
    // Laid over its parent as soon as it exists.
    if (parentWidget()) show();
}

MascotFarewell::~MascotFarewell() {
    Clock::instance().cancel(_exitTimer);
    for (AnimationController *controller : {&_idleMotion, &_gather, &_exit, &_scrimFade})
        controller->stop();
}

void MascotFarewell::_resolveStart() {
    if (!isVisible()) return;
    // Without a usable anchor _start stays empty, and farewellFrame receives it that way.
    if (const auto rect = anchorRectIn(_startKey, this); rect && !rect->isEmpty()) _start = rect->center();
}

// Reached from the wait timer and from a tap. Whichever comes first sets the flag, and cancelling
// the timer keeps the other route from firing later.
void MascotFarewell::_startExit() {
    if (finished() || _exitStarted) return;
    _exitStarted = true;
    Clock::instance().cancel(_exitTimer);
    _exitTimer = 0;
    _exit.forward();
    _applyFrame();
}

void MascotFarewell::_finish() {
    if (finished()) return;
    Clock::instance().cancel(_exitTimer);
    _exitTimer = 0;
    // Last: the owner may remove the scene from its callback.
    finishOnce(_onDone);
}

void MascotFarewell::sceneTapped(QPointF) {
    // Taps during the glide do nothing.
    if (gathered()) _startExit();
}

void MascotFarewell::sceneResized() { _applyFrame(); }

void MascotFarewell::_applyFrame() {
    update();
    // update() above merely queues a repaint, so paintEvent runs later and sees the _frame
    // computed here.
    _frame = farewellFrame({.screen = QSizeF(size()),
                            .start = _start,
                            .gather = _gather.value(),
                            .gathered = gathered(),
                            .exit = _exit.value(),
                            .exitStarted = _exitStarted,
                            .exiting = _exit.isAnimating(),
                            .idle = _idleMotion.value(),
                            .scrimFade = _scrimFade.value()});
    _mascot->setVisible(_frame.showMascot && _frame.pose.opacity > 0);
    if (_frame.showMascot) {
        MascotParams params = _mascot->params();
        params.state = _frame.state;
        params.gaze = _frame.pose.gaze;
        _mascot->setParams(params);
        _mascot->move(static_cast<int>(std::lround(_frame.pose.topLeft.x())),
                      static_cast<int>(std::lround(_frame.pose.topLeft.y())));
        applyMascotTransform(_mascot, _frame.pose.scale, _frame.pose.rotation, _frame.pose.pivot, _frame.pose.opacity);
    }
    _buildBubble(_frame.showBubble);
}

void MascotFarewell::_buildBubble(bool shown) {
    if (!shown) {
        if (_bubble) delete _bubble;
        return;
    }
    const double bubbleWidth = sceneBubbleWidth(width());
    // A changed width rebuilds the bubble: _bubble is a QPointer and turns null on delete, so the
    // block below then creates a new one. Both sides are whole pixels, so a fractional difference
    // does not rebuild it on each frame.
    if (_bubble && _bubble->width() != static_cast<int>(std::round(bubbleWidth))) delete _bubble;
    if (!_bubble) {
        _bubble = new MascotBubble(QStringLiteral("That's the tour"),
                                   QStringLiteral("Go find your zemi. I'll be around if you need me."), _color,
                                   bubbleWidth, BubbleTextAlign::center, BubbleTail::top, 0, nullptr, this);
        _bubble->show();
        // A new child lies on top of its older siblings, so the skip button is raised to stay
        // clickable where they overlap.
        _skip->raise();
    }
    const QPointF target = farewellTarget(QSizeF(size()));
    _bubble->move(static_cast<int>(std::lround((width() - _bubble->width()) / 2.0)),
                  static_cast<int>(std::lround(target.y() + kFarewellBubbleGap)));
}

void MascotFarewell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintSceneScrim(canvas, QSizeF(size()), kSceneScrimOpacity * _frame.scrimOpacity);
}

} // namespace cv::ui
