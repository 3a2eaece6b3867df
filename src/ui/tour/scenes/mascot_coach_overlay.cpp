/*
 * Runs a list of steps, each with a bubble and perhaps a ringed target. _measure looks up the
 * anchors' boxes after a frame, and _rebuild turns the step, the boxes and the size into positions
 * for mascot, bubble and skip button. A tap goes through tapAt to _advance, which moves the index,
 * rebuilds at once and asks for a new measurement. One repeating controller drives both the ring's
 * pulse and the wiggle.
 */
#include "ui/tour/scenes/mascot_coach_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/kit/themes/app_styles.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/tour/scenes/coach_progress_footer.h"
#include "ui/tour/scenes/entrance_painters.h"
#include "ui/tour/scenes/mascot_bubble.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scene_transform_effect.h"
#include "ui/tour/scenes/tour_scene_timing.h"

namespace cv::ui {

namespace {

constexpr double kMascotHalf = MascotCoachLayout::kMascotSize / 2;
// Taps this far around the ringed control still count as taps on it.
constexpr double kTapSlop = 8;
// About 9 degrees to either side.
constexpr double kWiggleRadians = 0.16;

} // namespace

MascotCoachOverlay::MascotCoachOverlay(std::vector<MascotCoachStep> steps, QColor color, AnchorKey slotKey,
                                       std::function<void()> onComplete, std::function<void()> onSkip, bool tapAnywhere,
                                       QWidget *parent)
    : TourSceneBase(parent, SceneInput::all), _steps(std::move(steps)), _color(std::move(color)),
      _slotKey(std::move(slotKey)), _onComplete(std::move(onComplete)), _onSkip(std::move(onSkip)),
      _tapAnywhere(tapAnywhere), _motion(kMotionMs, this), _mascotLeft(kGlideMs, curves::easeInOutCubic(), this),
      _mascotTop(kGlideMs, curves::easeInOutCubic(), this), _afterFrame(this, [this] { _measure(); }),
      _bubbles(kBubbleFadeMs, this), _emotion(kPlayEmotionMs, this, [this] { _rebuild(); }) {
    // A coach always has something to say; an empty list would leave the
    // screen dimmed with nothing to tap through.
    if (_steps.empty()) _steps.push_back(MascotCoachStep{});
    MascotParams params;
    params.state = currentStep().state;
    params.variant = 0;
    params.color = _color;
    params.size = MascotCoachLayout::kMascotSize;
    params.interactive = true;
    params.onFling = [this] { playFling(); };
    _mascot = new Mascot(std::move(params), this);
    _mascot->resize(static_cast<int>(MascotCoachLayout::kMascotSize), static_cast<int>(MascotCoachLayout::kMascotSize));
    // Stays hidden until _rebuild decides that there is a place for it.
    _mascot->hide();
    _skip = new MascotSkipButton([this] { _skipTapped(); }, false, this);

    // Every tick repaints the ring, but the mascot is placed again only on a wiggling step, where
    // its angle depends on this controller.
    connect(&_motion, &AnimationController::valueChanged, this, [this] {
        update();
        if (currentStep().wiggle) _placeMascot();
    });
    connect(&_mascotLeft, &AnimatedValue::valueChanged, this, [this] { _placeMascot(); });
    connect(&_mascotTop, &AnimatedValue::valueChanged, this, [this] { _placeMascot(); });

    _motion.repeat();
    // Recorded before the first layout so that a resize event with the same size causes no second
    // rebuild.
    _lastSize = size();
    _rebuild();
    _afterFrame.request();
}

MascotCoachOverlay::~MascotCoachOverlay() {
    // Our members go before QObject's children: no filtered event may reach them.
    stopFollowingParent();
    // A pending measurement would call back into this object, so it is dropped here.
    _afterFrame.cancel();
    _motion.stop();
}

// _targetRect can still hold an earlier step's box. Checking the current step's key keeps that box
// from being used on a step that only talks.
std::optional<QRectF> MascotCoachOverlay::effectiveRect() const {
    if (!currentStep().targetKey) return std::nullopt;
    return _targetRect;
}

MascotCoachLayout MascotCoachOverlay::layoutNow() const {
    return mascotCoachLayout(effectiveRect(), _slotCentre, QSizeF(size()));
}

// Without a target the mascot waits until the slot has been found or reported missing. Otherwise
// it would appear at the default place and then glide to the slot.
bool MascotCoachOverlay::showsMascot() const {
    return currentStep().targetKey || _slotCentre.has_value() || _slotMissing;
}

// A triangle wave: 0 at the start, 1 halfway, 0 at the end, so the repeat shows no jump. A value
// of 0.25 gives 0.5.
double MascotCoachOverlay::_pulse() const { return 1.0 - std::abs(2 * _motion.value() - 1); }

// ---- measuring ----

void MascotCoachOverlay::_measure() {
    // Before the overlay is really shown nothing can be found; showing it
    // measures again.
    if (!isVisible() || !FrameScheduler::isOnScreen(this)) return;
    // The slot is looked up only after a show or a resize, while the target is measured on each
    // call. A failed lookup keeps a centre found earlier.
    if (_measureSlot) {
        _measureSlot = false;
        if (auto slot = anchorRectIn(_slotKey, this)) {
            _slotCentre = slot->center();
            _slotMissing = false;
        } else if (!_slotCentre) {
            _slotMissing = true;
        }
    }
    const MascotCoachStep &step = currentStep();
    // A target that cannot be found leaves no ring behind: the step then
    // advances on any tap instead of waiting for a control that is not there.
    _targetRect = step.targetKey ? anchorRectIn(step.targetKey, this) : std::nullopt;
    _rebuild();
}

// ---- building ----

void MascotCoachOverlay::_rebuild() {
    // Can be called at any time and as often as needed: it reads the current state and brings the
    // views in line with it.
    const MascotCoachLayout layout = layoutNow();
    const bool show = showsMascot();
    const MascotCoachStep &step = currentStep();

    _mascot->setColor(_color);
    // A running play emotion takes precedence over the step's own state; once it has none, the
    // step's state returns.
    _mascot->setState(_emotion.state().value_or(step.state));
    _mascot->setGaze(layout.gaze);
    if (show) {
        // A mascot that was not on screen starts right at its place; one already visible glides
        // there. The target values are left alone while the layout is unchanged.
        if (!_shownLayout || _mascot->isHidden()) {
            _mascotLeft.jumpTo(layout.left);
            _mascotTop.jumpTo(layout.top);
        } else if (!(*_shownLayout == layout)) {
            _mascotLeft.setTarget(layout.left);
            _mascotTop.setTarget(layout.top);
        }
        _shownLayout = layout;
        _placeMascot();
        _mascot->show();
    } else {
        _mascot->hide();
        // Forgetting the layout makes the next appearance a jump instead of a glide from an old
        // place.
        _shownLayout.reset();
    }

    if (show) {
        // A bubble is built once per step, and later rebuilds only move it. The first has no
        // predecessor, so it passes its own index as the previous one and the footer gets equal
        // start and end steps.
        if (_bubbleStep != _index) _showBubbleForStep(_bubbleStep < 0 ? _index : _bubbleStep);
        _placeBubble(layout);
    } else if (auto *bubble = _bubbles.current()) {
        bubble->hide();
    }

    _skip->setOnLeft(coachSkipCollides(effectiveRect(), width()));
    // A new bubble raises itself when built, so the button is put back on top afterwards.
    _skip->raise();
    update();
}

void MascotCoachOverlay::_placeMascot() {
    if (!_mascot) return;
    // Uses the animated values, not the layout, so this also serves each frame of a glide.
    _mascot->move(static_cast<int>(std::round(_mascotLeft.value())), static_cast<int>(std::round(_mascotTop.value())));
    // A wiggling step rocks the mascot about its bottom centre.
    const double angle = currentStep().wiggle ? kWiggleRadians * std::sin(2 * kPi * _motion.value()) : 0.0;
    auto *effect = qobject_cast<SceneTransformEffect *>(_mascot->graphicsEffect());
    // A step without wiggle yields exactly 0, which drops the effect left by a wiggling step.
    if (angle == 0.0) {
        if (effect) _mascot->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new SceneTransformEffect(_mascot);
        _mascot->setGraphicsEffect(effect);
    }
    effect->setTransform(1.0, angle, QPointF(kMascotHalf, MascotCoachLayout::kMascotSize), 1.0);
}

void MascotCoachOverlay::_showBubbleForStep(int previousIndex) {
    const MascotCoachStep &step = currentStep();
    const MascotCoachLayout layout = layoutNow();
    const CoachBubblePlacement placement = coachBubblePlacement(layout, width());
    // The hint is requested where a tap on the bubble itself moves on, the same condition as in
    // tapAt.
    const bool hint = !step.targetKey || _tapAnywhere;
    auto *footer = CoachProgressFooter::create(static_cast<int>(_steps.size()), previousIndex, _index, hint, _color);
    auto *bubble =
        new MascotBubble(step.title, step.text, _color, placement.width, BubbleTextAlign::start,
                         layout.bubbleAbove ? BubbleTail::bottom : BubbleTail::top, placement.tailAlign, footer, this);
    // A new step cross-fades the old bubble into the new one.
    _bubbles.replace(bubble);
    _bubbleStep = _index;
    bubble->show();
    bubble->raise();
}

void MascotCoachOverlay::_placeBubble(const MascotCoachLayout &layout) {
    MascotBubble *bubble = _bubbles.current();
    if (!bubble) return;
    const CoachBubblePlacement placement = coachBubblePlacement(layout, width());
    // Width and tail come first because both can change the bubble's height, and a bubble above
    // the mascot is placed by that height. With the mascot's top at 144 and a height of 100, the
    // bubble's top is 38.
    bubble->setBubbleWidth(placement.width);
    bubble->setTail(layout.bubbleAbove ? BubbleTail::bottom : BubbleTail::top, placement.tailAlign);
    const double top = coachBubbleTop(layout, bubble->height());
    bubble->move(static_cast<int>(std::round(placement.left)), static_cast<int>(std::round(top)));
    bubble->show();
}

// ---- input ----

void MascotCoachOverlay::tapAt(QPointF pos) {
    // The order of the checks decides overlaps: the ringed control wins over the bubble, and the
    // bubble over the mascot. On a step with a target, a tap on the bubble is swallowed unless
    // _tapAnywhere is set.
    if (finished()) return;
    const bool hasTarget = static_cast<bool>(currentStep().targetKey);
    const std::optional<QRectF> rect = effectiveRect();
    if (rect && rect->adjusted(-kTapSlop, -kTapSlop, kTapSlop, kTapSlop).contains(pos)) return _advance();
    if (const MascotBubble *bubble = _bubbles.current();
        bubble && bubble->isVisible() && QRectF(bubble->geometry()).contains(pos)) {
        if (!hasTarget || _tapAnywhere) _advance();
        return;
    }
    // The mascot plays on its own taps.
    if (_mascot && _mascot->isVisible() && QRectF(_mascot->geometry()).contains(pos)) return;
    if (!rect || _tapAnywhere) _advance();
}

void MascotCoachOverlay::_advance() {
    if (finished()) return;
    if (_index + 1 < static_cast<int>(_steps.size())) {
        ++_index;
        // Shows the new step's text and state without waiting; the measurement requested next then
        // supplies the box of its own target.
        _rebuild();
        _afterFrame.request();
        return;
    }
    _complete();
}

// The director may replace the overlay from inside either callback.
void MascotCoachOverlay::_complete() { finishOnce(_onComplete); }

// Shares finishOnce with _complete, so skipping and completing cannot both be reported.
void MascotCoachOverlay::_skipTapped() { finishOnce(_onSkip); }

void MascotCoachOverlay::playFling() { _emotion.play(); }

void MascotCoachOverlay::showEvent(QShowEvent *event) {
    TourSceneBase::showEvent(event);
    _measureSlot = true;
    _afterFrame.request();
}

void MascotCoachOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_lastSize && *_lastSize == size()) return;
    _lastSize = size();
    _measureSlot = true;
    // Lays out for the new size with the boxes known so far; the measurement that follows corrects
    // them.
    _rebuild();
    _afterFrame.request();
}

// ---- painting ----

void MascotCoachOverlay::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const std::optional<QRectF> target = effectiveRect();
    if (!target) {
        QPainterCanvas canvas(painter);
        paintSceneScrim(canvas, area.size(), kSceneScrimOpacity);
        return;
    }

    QPainterPath scrim;
    // With the odd-even rule the rounded rectangle inside the outer one counts as outside, which
    // leaves a clear hole over the target.
    scrim.setFillRule(Qt::OddEvenFill);
    scrim.addRect(area);
    scrim.addRoundedRect(target->adjusted(-8, -8, 8, 8), 20, 20);
    painter.fillPath(scrim, blackAt(0.72));

    const double p = _pulse();
    // The ring moves between 7 and 10 px from the target while the hole's edge stays at 8. Its
    // line goes from 0.22 to 0.40 opacity on the same pulse.
    const double grow = 7 + 3 * p;
    const QRectF ring = target->adjusted(-grow, -grow, grow, grow);
    QPainterCanvas canvas(painter);
    canvas.drawBoxShadow(ring, AppRadius::lg, BoxShadow{withOpacity(_color, 0.08 + 0.08 * p), 26, 1, QPointF()});
    canvas.drawRoundedRect(ring, AppRadius::lg, Paint::stroke(withOpacity(_color, 0.22 + 0.18 * p), 1));
}

} // namespace cv::ui
