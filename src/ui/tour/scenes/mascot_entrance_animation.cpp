/*
 * Plays an entrance over a slot found by its anchor key. The first measurement after a frame
 * builds a square stage on the slot and starts the controller; each value change then runs
 * _applyFrame, which takes the whole picture from a single progress value. The scrim is painted by
 * the scene itself, everything else by child widgets of the stage. Completion of the controller
 * ends the scene, with or without a stage.
 */
#include "ui/tour/scenes/mascot_entrance_animation.h"

#include <QPainter>
#include <cmath>

#include "ui/kit/orbit_widgets.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {

MascotEntranceAnimation::MascotEntranceAnimation(MascotEntrance entrance, QColor color, QColor secondaryColor,
                                                 QString icon, AnchorKey slotKey, std::function<void()> onComplete,
                                                 QWidget *parent)
    : TourSceneBase(parent), _entrance(entrance), _color(std::move(color)), _secondary(std::move(secondaryColor)),
      _icon(std::move(icon)), _slotKey(std::move(slotKey)), _onComplete(std::move(onComplete)) {
    // Taps go through to the screen below, the stage's views included.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&_controller, &AnimationController::valueChanged, this, [this] { _applyFrame(); });
    connect(&_controller, &AnimationController::statusChanged, this, [this](AnimationStatus status) {
        if (status == AnimationStatus::completed) _finish();
    });
    // The anchor is measured once the screen has been laid out; the clock
    // starts then, found or not, so the tour never waits on a missing anchor.
    afterNextFrame([this] { _measureAndStart(); });
    // Laid over its parent as soon as it exists.
    if (parentWidget()) show();
}

// The slot is resolved first so that the stage, if there is one, exists at the first tick. Later
// calls after a resize may rebuild the stage but do not restart the clock.
void MascotEntranceAnimation::_measureAndStart() {
    _resolveSlot();
    if (!_started) {
        _started = true;
        _controller.forward();
    }
}

// Stopped first so that no tick reaches _applyFrame during teardown.
MascotEntranceAnimation::~MascotEntranceAnimation() { _controller.stop(); }

double MascotEntranceAnimation::mascotOpacity() const { return _mascot && !_mascot->isHidden() ? _mascotOpacity : 0; }

double MascotEntranceAnimation::flashOpacity() const { return _light ? _light->params().flash : 0; }

void MascotEntranceAnimation::sceneResized() {
    // Replaces a pending first measurement, so this one starts the clock too.
    afterNextFrame([this] { _measureAndStart(); });
}

void MascotEntranceAnimation::_resolveSlot() {
    if (!isVisible()) return;
    const auto rect = anchorRectIn(_slotKey, this);
    // A missing or empty anchor leaves the present stage as it is, and so does an unchanged box.
    if (!rect || rect->isEmpty()) return;
    if (_slot == rect) return;
    _slot = rect;
    _buildStage();
    // The new stage takes over the current progress at once, so a resize halfway through does not
    // show it in its initial state.
    _applyFrame();
}

void MascotEntranceAnimation::_buildStage() {
    // Deleting the stage deletes its child views. The icon pointer must be cleared because only
    // the coalesce entrance sets it again, and _applyFrame tests it before using the icon's
    // effect.
    delete _stage;
    _mascot = nullptr;
    _iconView = nullptr;
    // The side follows the slot's width alone, and the square is centred on the slot's middle. A
    // slot 200 wide and 100 high with its top at 300 gives a stage from 250 to 450.
    const double b = _slot->width();
    const int side = std::max(1, static_cast<int>(std::lround(b)));
    auto *stage = new QWidget(this);
    stage->setAttribute(Qt::WA_TransparentForMouseEvents);
    stage->setGeometry(static_cast<int>(std::lround(_slot->left())),
                       static_cast<int>(std::lround(_slot->center().y() - b / 2)), side, side);
    _stage = stage;

    // Creation order is stacking order: orbit, light, icon, and the mascot on top.
    _orbit = new OrbitStage(_color, _secondary, side, stage);
    _orbit->move(0, 0);
    _light = new PainterView<EntranceLightPainter>(paintEntranceLight, {}, stage);
    _light->setGeometry(0, 0, side, side);
    if (_entrance == MascotEntrance::coalesce) {
        _iconView = new OrbitThemeIcon(_icon, _color, stage);
        _iconView->move((side - _iconView->width()) / 2, (side - _iconView->height()) / 2);
        _iconEffect = new SceneTransformEffect(_iconView);
        _iconView->setGraphicsEffect(_iconEffect);
    }
    _mascot = new Mascot(sceneMascotParams(_color, kEntranceMascotSize, MascotState::idle), stage);
    stage->show();
    // Shows every view for the moment; the _applyFrame that follows hides icon and mascot again
    // where their opacity is 0.
    for (QWidget *child : stage->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->show();
}

void MascotEntranceAnimation::_applyFrame() {
    // Asked for before the stage check, since the scrim belongs to this widget and not to the
    // stage.
    update();
    if (!_stage) return;
    const double p = _controller.value();
    const EntranceFrame frame = entranceFrame(_entrance, p);
    const double b = _stage->width();

    _orbit->setCollapse(frame.orbitCollapse);
    _orbit->setSpinOffset(frame.orbitSpinTurns);
    _light->setParams({.entrance = _entrance,
                       .p = p,
                       .coalesce = frame.coalesce,
                       .flash = frame.flashOpacity,
                       .beam = frame.beam,
                       .color = _color,
                       .secondaryColor = _secondary});
    if (_iconView) {
        _iconView->setVisible(frame.iconOpacity > 0);
        const QPointF centre(_iconView->width() / 2.0, _iconView->height() / 2.0);
        _iconEffect->setTransform(frame.iconScale, 0, centre, frame.iconOpacity);
    }
    _mascotOpacity = frame.mascotOpacity;
    _mascot->setVisible(frame.mascotOpacity > 0);
    const double m = _mascot->width();
    // The mascot is centred, then lowered by a fraction of the stage's side. With a side of 200, a
    // mascot of 150 and a drop of 0.1, its top is 25 + 20 = 45.
    _mascot->move(static_cast<int>(std::lround((b - m) / 2)),
                  static_cast<int>(std::lround((b - m) / 2 + frame.mascotDrop * b)));
    applyMascotTransform(_mascot, frame.mascotScale, 0, QPointF(m / 2, m / 2), frame.mascotOpacity);
}

void MascotEntranceAnimation::paintEvent(QPaintEvent *) {
    // Without a slot the scene shows nothing.
    if (!_slot) return;
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    // Reads the same controller value as _applyFrame, so the dimming keeps pace with the views.
    paintSceneScrim(canvas, QSizeF(size()), entranceScrimOpacity(_controller.value()));
}

void MascotEntranceAnimation::_finish() { finishOnce(_onComplete); }

} // namespace cv::ui
