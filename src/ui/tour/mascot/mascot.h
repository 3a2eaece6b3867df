#pragma once
// Tuli, the animated mascot: a square view of `size` that runs its own frame
// clock (the runtime's frame scheduler, so a manual clock drives it in tests),
// morphs between moods and, when interactive, can be tapped, dragged and
// flung. The parent steers it only through its parameters.
//
// The view itself is only the layout box: the painting lies on a layer over
// its page (it leaves the box when dragged, and its glow reaches past it) and
// the taps land on a touch square that follows the body. Both follow the
// view's place and visibility and go away with it.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/runtime/frame_scheduler.h"
#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/mascot/mascot_morph.h"
#include "ui/tour/mascot/mascot_painter.h"
#include "ui/tour/mascot/mascot_physics.h"

class QPainter;

namespace cv::ui {

class MascotPaintLayer;
class MascotTouchArea;

struct MascotParams {
    MascotState state = MascotState::idle;
    // Eye style per mood, 0..2.
    int variant = 0;
    QColor color;
    // Side of the square, logical pixels.
    double size = 120;
    std::optional<ZemiFlavor> flavor;
    std::optional<ZemiEye> eye;
    std::optional<MascotMotion> motion;
    // Where the mascot looks, in gaze units (about -1..1 each, y downwards);
    // absent: the mascot chooses.
    std::optional<QPointF> gaze;
    bool interactive = false;
    // Called once per fling release.
    std::function<void()> onFling;
};

class Mascot : public QWidget {
    Q_OBJECT
public:
    explicit Mascot(MascotParams params, QWidget *parent = nullptr);
    ~Mascot() override;

    // The parent's rebuild with new values: a new state starts a morph, a new
    // gaze is eased to from the next frame, the rest shows at the next frame.
    void setParams(MascotParams params);
    const MascotParams &params() const { return _params; }

    // Shorthands for the parameters the scenes change most.
    void setState(MascotState state);
    void setGaze(std::optional<QPointF> gaze);
    void setColor(const QColor &color);

    QSize sizeHint() const override;

    // What the next paint draws, and the motion behind it (tests, the gallery).
    const ZemiMascotPainter &painter() const { return _painter; }
    const MascotPhysics &physics() const { return _physics; }
    // The layer that shows the mascot, and the square that takes its taps
    // (null when not interactive).
    QWidget *paintLayer() const;
    QWidget *touchArea() const;

    // What the present frame paints, in the paint layer's coordinates.
    QRect paintedRect() const;
    // Paints the present frame with the home box's top-left at the origin.
    void paintFrame(QPainter &painter) const;
    // Advances one frame at `seconds` on the view's clock (the ticker's job;
    // benchmarks call it directly).
    void tick(double seconds);

protected:
    bool event(QEvent *event) override;

private:
    MascotMotion _motion() const { return _params.motion.value_or(TuliLook::motion); }
    void _rebuild();
    void _applyInteractive();
    void _follow();
    QWidget *_layerHost();
    void _stackLayerRightAboveThis();
    int _side() const;
    int _reach() const;

    MascotParams _params;
    MascotPhysics _physics;
    MascotMorph _morph;
    ZemiMascotPainter _painter;
    Ticker _ticker;
    QPointer<MascotPaintLayer> _layer;
    QPointer<MascotTouchArea> _touch;
    // The layer's offset from the home box, whole pixels (it follows the drag).
    QPoint _layerShift;
    QRect _lastPainted;
};

} // namespace cv::ui
