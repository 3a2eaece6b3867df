#pragma once
// Tuli's first appearance on the onboarding screen: 2.2 s at the place of an
// anchor (the onboarding orbit), in one of three styles: motes coalescing into
// the mascot, the mascot rising out of a beam, or popping out of a portal.
// It takes no pointer input, so taps reach the screen below, and it calls
// onComplete once when the 2.2 s are over (the last frame stays shown).

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>

#include "ui/runtime/animation_controller.h"
#include "ui/runtime/painter_view.h"
#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/scenes/anchor_key.h"
#include "ui/tour/scenes/entrance_painters.h"
#include "ui/tour/scenes/tour_scene_base.h"
#include "ui/tour/scenes/tour_scene_timing.h"

namespace cv::ui {

class Mascot;
class OrbitStage;
class OrbitThemeIcon;
class SceneTransformEffect;

class MascotEntranceAnimation : public TourSceneBase {
    Q_OBJECT
public:
    MascotEntranceAnimation(MascotEntrance entrance, QColor color, QColor secondaryColor, QString icon,
                            AnchorKey slotKey, std::function<void()> onComplete, QWidget *parent = nullptr);
    ~MascotEntranceAnimation() override;

    MascotEntrance entrance() const { return _entrance; }
    // Overall progress, 0..1 over 2.2 s (0 until the first frame).
    double progress() const { return _controller.value(); }
    // The anchor's box in the scene, once found.
    std::optional<QRectF> slot() const { return _slot; }
    // Views of the stage, for tests (null without a slot).
    Mascot *mascot() const { return _mascot; }
    double mascotOpacity() const;
    double flashOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void sceneResized() override;

private:
    void _measureAndStart();
    void _resolveSlot();
    void _buildStage();
    void _applyFrame();
    void _finish();

    MascotEntrance _entrance;
    QColor _color;
    QColor _secondary;
    QString _icon;
    AnchorKey _slotKey;
    std::function<void()> _onComplete;
    AnimationController _controller{kEntranceMs, this};
    std::optional<QRectF> _slot;
    bool _started = false;

    QPointer<QWidget> _stage;
    OrbitStage *_orbit = nullptr;
    PainterView<EntranceLightPainter> *_light = nullptr;
    OrbitThemeIcon *_iconView = nullptr;
    SceneTransformEffect *_iconEffect = nullptr;
    Mascot *_mascot = nullptr;
    double _mascotOpacity = 0;
};

} // namespace cv::ui
