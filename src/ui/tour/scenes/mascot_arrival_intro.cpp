/*
 * Plays the mascot's arrival as a list of timed beats, over a scrim. Two things move the beat on,
 * its timer and a tap after landing, and both go through the same step, which ends the scene after
 * the last beat. The fling and the idle motion instead trigger a frame update, which works out
 * pose, mascot state and bubble afresh from the current beat and the animation values. The
 * callback runs at most once, whether the beats run out or the skip button is pressed.
 */
#include "ui/tour/scenes/mascot_arrival_intro.h"

#include <QPainter>
#include <cmath>

#include "ui/runtime/painter_canvas.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/entrance_painters.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {

MascotArrivalIntro::MascotArrivalIntro(QColor color, AnchorKey landKey, std::function<void()> onDone, QWidget *parent)
    : TourSceneBase(parent, SceneInput::taps), _color(std::move(color)), _landKey(std::move(landKey)),
      _onDone(std::move(onDone)) {
    _mascot = new Mascot(sceneMascotParams(_color, kArrivalMascotSize, arrivalBeats()[0].state), this);
    _mascot->setAttribute(Qt::WA_TransparentForMouseEvents);
    _skip = new MascotSkipButton([this] { _finish(); }, false, this);

    connect(&_idleMotion, &AnimationController::valueChanged, this, [this] { _applyFrame(); });
    connect(&_flingIn, &AnimationController::valueChanged, this, [this] { _applyFrame(); });
    _idleMotion.repeat();
    _flingIn.forward();
    _scheduleBeat();
    _applyFrame();
    // Laid over its parent as soon as it exists.
    if (parentWidget()) show();
}

MascotArrivalIntro::~MascotArrivalIntro() {
    Clock::instance().cancel(_beatTimer);
    _idleMotion.stop();
    _flingIn.stop();
}

void MascotArrivalIntro::_scheduleBeat() {
    // A tap can end a beat early; without this cancel the old timer would still fire and skip the
    // next beat.
    Clock::instance().cancel(_beatTimer);
    _beatTimer = Clock::instance().schedule(
        arrivalBeats()[_beat].durationMs,
        [this] {
            // The timer has fired, so its id is dropped before the next beat stores a new one.
            _beatTimer = 0;
            _advance();
        },
        this);
}

void MascotArrivalIntro::_advance() {
    if (finished()) return;
    if (_beat + 1 < static_cast<int>(arrivalBeats().size())) {
        ++_beat;
        _scheduleBeat();
        _applyFrame();
        return;
    }
    _finish();
}

void MascotArrivalIntro::_finish() {
    if (finished()) return;
    Clock::instance().cancel(_beatTimer);
    _beatTimer = 0;
    // Last: the owner may remove the scene from its callback.
    finishOnce(_onDone);
}

void MascotArrivalIntro::sceneTapped(QPointF) {
    // Taps during the fall do nothing.
    if (landed()) _advance();
}

void MascotArrivalIntro::sceneResized() {
    // The bubble's width follows the screen's: a new width needs a new bubble.
    if (MascotBubble *bubble = _bubbles.current();
        bubble && bubble->width() != static_cast<int>(std::round(sceneBubbleWidth(width())))) {
        // Deleting the bubble clears the cross-fade's pointer to it, and the reset index makes the
        // frame update below build another. Without the reset, the beat would count as already
        // having its bubble.
        delete bubble;
        _bubbleBeat = -1;
    }
    _applyFrame();
}

void MascotArrivalIntro::_applyFrame() {
    update();
    // Looked up again for each frame, so the landing point follows a control that moves, appears
    // or goes away.
    const QPointF land = arrivalLandPoint(anchorRectIn(_landKey, this), QSizeF(size()));
    const ArrivalBeat &beat = arrivalBeats()[_beat];
    const ScenePose pose = arrivalPose(land, _flingIn.value(), beat.bob, _idleMotion.value());

    // Starts from the mascot's present parameters, so that only state and gaze change.
    MascotParams params = _mascot->params();
    params.state = beat.state;
    params.gaze = pose.gaze;
    _mascot->setParams(params);
    _mascot->move(static_cast<int>(std::lround(pose.topLeft.x())), static_cast<int>(std::lround(pose.topLeft.y())));
    applyMascotTransform(_mascot, pose.scale, pose.rotation, pose.pivot, pose.opacity);

    // Built before placing, so a new bubble has its position within the same frame.
    _buildBubble();
    _placeBubbles();
}

void MascotArrivalIntro::_buildBubble() {
    // A bubble only once landed, for a beat that speaks; a new beat's bubble
    // cross-fades over the old one.
    const ArrivalBeat &beat = arrivalBeats()[_beat];
    const int wanted = landed() && beat.text ? _beat : -1;
    // This runs on every animation tick; going on with an unchanged beat would restart the fade
    // each time. The value -1 means no bubble, and changing to it fades the old one out.
    if (wanted == _bubbleBeat) return;
    _bubbleBeat = wanted;
    MascotBubble *next = nullptr;
    if (wanted >= 0)
        next = new MascotBubble(QString(), *beat.text, _color, sceneBubbleWidth(width()), BubbleTextAlign::center,
                                BubbleTail::top, 0, nullptr, this);
    // Even the first bubble fades in.
    _bubbles.replace(next, true);
    // A child added to a visible parent stays hidden until shown, and it stacks on top, so the
    // skip button is raised again afterwards.
    if (next) next->show();
    _skip->raise();
}

void MascotArrivalIntro::_placeBubbles() {
    const QPointF land = arrivalLandPoint(anchorRectIn(_landKey, this), QSizeF(size()));
    // The leaving bubble is placed too, so both stay together if the landing point moves during a
    // fade. They are centred on the scene, not on the mascot: 300 wide in 400 gives x = 50.
    for (MascotBubble *bubble : {_bubbles.current(), _bubbles.leaving()}) {
        if (!bubble) continue;
        bubble->move(static_cast<int>(std::lround((width() - bubble->width()) / 2.0)),
                     static_cast<int>(std::lround(land.y() + kArrivalBubbleGap)));
    }
}

// Qt paints child widgets after their parent, so the scrim lies beneath the mascot, bubbles and
// skip button.
void MascotArrivalIntro::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintSceneScrim(canvas, QSizeF(size()), kSceneScrimOpacity);
}

} // namespace cv::ui
