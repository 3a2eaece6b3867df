/*
 * Keeps a pulsing ring on a target and a mascot gliding beside it, in an overlay of the parent's
 * size. The work happens in _frame, run by the looping _motion controller, by resizes and by
 * changes of the played emotion: it measures the target again, gets a layout, moves _smoothed one
 * step, then updates ring, mascot and input mask. The setters just store values or pass them on.
 * The ring's layer is a sibling of the pointer when there is a parent, so the event filter must
 * keep its geometry, visibility and stacking in step.
 */
#include "ui/tour/scenes/mascot_pointer.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "ui/kit/themes/app_styles.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/painter_canvas.h"
#include "ui/tour/scenes/mascot_skip_button.h"
#include "ui/tour/scenes/scene_transform_effect.h"

namespace cv::ui {

// The ring around the target; it takes no input, nor does anything in it.
class PointerRingLayer : public QWidget {
public:
    explicit PointerRingLayer(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setRing(std::optional<QRectF> target, bool circle, double pulse, double emerge, QColor color) {
        _target = target;
        _circle = circle;
        _pulse = pulse;
        _emerge = emerge;
        _color = std::move(color);
        update();
    }
    bool shown() const { return _target.has_value() && _emerge > 0; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_target || _emerge <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterCanvas canvas(painter);
        // The pulse runs from 0 to 1, so the ring stands 6 to 10 pixels off the target, and at
        // full emerge the border's opacity goes from 0.18 to 0.32.
        const double grow = 6 + 4 * _pulse;
        const QRectF ring = _target->adjusted(-grow, -grow, grow, grow);
        const QColor border = withOpacity(_color, (0.18 + 0.14 * _pulse) * _emerge);
        const QColor glow = withOpacity(_color, (0.05 + 0.06 * _pulse) * _emerge);
        if (_circle) {
            // The longer side sets the radius so that the circle spans both dimensions: a 40 by 36
            // target at pulse 0 gives a 52 by 48 ring and a radius of 26.
            const double radius = std::max(ring.width(), ring.height()) / 2;
            const QRectF disc(ring.center() - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
            canvas.drawBoxShadow(disc, radius, BoxShadow{glow, 10, 0, QPointF()});
            canvas.drawCircle(disc.center(), radius, Paint::stroke(border, 1.2));
        } else {
            canvas.drawBoxShadow(ring, AppRadius::md, BoxShadow{glow, 10, 0, QPointF()});
            canvas.drawRoundedRect(ring, AppRadius::md, Paint::stroke(border, 1.2));
        }
    }

private:
    std::optional<QRectF> _target;
    bool _circle = false;
    double _pulse = 0;
    double _emerge = 0;
    QColor _color;
};

namespace {

constexpr double kSize = MascotPointerLayout::kMascotSize;

} // namespace

MascotPointer::MascotPointer(AnchorKey targetKey, QColor color, MascotState state, std::function<void()> onSkip,
                             bool interactive, AnchorKey emergeFromKey, QWidget *parent)
    : QWidget(parent), _targetKey(std::move(targetKey)), _color(std::move(color)), _state(state),
      _onSkip(std::move(onSkip)), _interactive(interactive), _emergeFromKey(std::move(emergeFromKey)),
      _motion(kMotionMs, this), _emerge(kEmergeMs, this), _startEmerge(this,
                                                                       [this] {
                                                                           if (FrameScheduler::isOnScreen(this))
                                                                               _emerge.forward(0);
                                                                       }),
      _emotion(kPlayEmotionMs, this, [this] { _frame(); }) {
    setAttribute(Qt::WA_NoSystemBackground);
    // A mask set on a widget clips its children too, so with a parent the layer is made a sibling;
    // as a child, the ring would be cut away by _updateMask.
    _ringLayer = new PointerRingLayer(parent ? parent : this);
    if (parent) {
        setGeometry(parent->rect());
        _ringLayer->setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
    installEventFilter(this);

    MascotParams params;
    params.state = _state;
    params.variant = 0;
    params.color = _color;
    params.size = kSize;
    params.interactive = _interactive;
    if (_interactive) params.onFling = [this] { playFling(); };
    // A mascot that takes no input lives in the ring's layer, which lets
    // everything through; an interactive one sits on the pointer itself.
    _mascot = new Mascot(std::move(params), _interactive ? static_cast<QWidget *>(this) : _ringLayer.data());
    _mascot->resize(static_cast<int>(kSize), static_cast<int>(kSize));
    _mascot->hide();
    _skip = new MascotSkipButton([this] { _skipTapped(); }, false, this);

    connect(&_motion, &AnimationController::valueChanged, this, [this] { _frame(); });
    // Both run at once while emerging: one glide step per frame.
    connect(&_emerge, &AnimationController::valueChanged, this, [this] {
        if (!_motion.isAnimating()) _frame();
    });

    if (_emergeFromKey)
        _startEmerge.request();
    else
        _emerge.setValue(1.0);
    _motion.repeat();
    _ringLayer->stackUnder(this);
    _frame();
}

MascotPointer::~MascotPointer() {
    // Our members go before QObject's children: no filtered event may reach them.
    removeEventFilter(this);
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    _startEmerge.cancel();
    _motion.stop();
    _emerge.stop();
    // With a parent, the layer belongs to that parent and not to the pointer, so it has to be
    // deleted here; a shy mascot goes with it. The QPointer is null if the layer has already been
    // destroyed.
    delete _ringLayer.data();
}

bool MascotPointer::ringShown() const { return _ringLayer && _ringLayer->shown(); }

// The setters take effect on the next frame: the glide moves once per frame,
// however often the director rebuilds.
void MascotPointer::setTarget(AnchorKey targetKey) { _targetKey = std::move(targetKey); }

void MascotPointer::setState(MascotState state) {
    _state = state;
    // An emotion being played takes precedence; the new state shows once it is over.
    if (_mascot) _mascot->setState(_emotion.state().value_or(_state));
}

void MascotPointer::setColor(QColor color) {
    _color = std::move(color);
    if (_mascot) _mascot->setColor(_color);
    if (_ringLayer) _ringLayer->update();
}

void MascotPointer::_frame() {
    if (!_mascot || !_ringLayer) return;
    const QSize screen = size();
    if (_lastSize != screen) {
        // After a resize the mascot jumps to its new place instead of gliding.
        _smoothed.reset();
        _lastSize = screen;
    }
    _targetRect = anchorRectIn(_targetKey, this);
    const std::optional<QRectF> source = anchorRectIn(_emergeFromKey, this);
    const double v = _emerge.value();
    // A triangle wave: _motion at 0, 0.5 and 0.75 gives a pulse of 0, 1 and 0.5, so the loop
    // restarts without a jump.
    const double pulse = 1.0 - std::abs(2 * _motion.value() - 1);

    if (!_targetRect) {
        // Only "SKIP" stays; the glide resumes from the last place.
        _layout.reset();
        _ringLayer->setRing(std::nullopt, false, pulse, v, _color);
        _mascot->hide();
        _updateMask();
        return;
    }

    _layout = mascotPointerLayout(*_targetRect, QSizeF(screen));
    // The start counts just when _smoothed is empty, as on the first frame or after a resize:
    // during the entrance it centres the mascot on the source, otherwise it puts it at rest at
    // once.
    const QPointF start = source && v < 1 ? source->center() - QPointF(kSize / 2, kSize / 2) : _layout->rest;
    // From a known position each call covers a tenth of what is left: with rest 100 pixels away
    // the mascot has moved 10, then 19, then 27.1. Calling _frame more often therefore speeds up
    // the glide.
    _smoothed = mascotPointerGlide(_smoothed, start, _layout->rest);
    _ringLayer->setRing(_targetRect, _layout->circleRing, pulse, v, _color);

    // A little hop while emerging; without a source the mascot also grows in.
    const double hop = std::sin(kPi * v) * (source ? 10 : 16);
    const double scale = source ? 1.0 : lerp(0.3, 1.0, curves::easeOutBack()(v));
    const double opacity = source ? 1.0 : std::clamp(v / 0.25, 0.0, 1.0);
    // The hop is taken off the drawn position and kept out of _smoothed, so it does not feed into
    // the glide. It peaks at v = 0.5 and is 0 at both ends.
    const QPointF topLeft = *_smoothed - QPointF(0, hop);

    MascotParams params = _mascot->params();
    params.state = _emotion.state().value_or(_state);
    params.color = _color;
    params.gaze = _layout->gaze;
    _mascot->setParams(std::move(params));
    _mascot->move(static_cast<int>(std::round(topLeft.x())), static_cast<int>(std::round(topLeft.y())));
    auto *effect = qobject_cast<SceneTransformEffect *>(_mascot->graphicsEffect());
    if (scale == 1.0 && opacity == 1.0) {
        if (effect) _mascot->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new SceneTransformEffect(_mascot);
            _mascot->setGraphicsEffect(effect);
        }
        effect->setTransform(scale, 0.0, QPointF(kSize / 2, kSize / 2), opacity);
    }
    _mascot->show();
    _updateMask();
}

// Only "SKIP" and an interactive mascot catch input; the rest of the screen
// stays usable.
void MascotPointer::_updateMask() {
    QRegion region;
    if (_skip) region += _skip->geometry();
    if (_interactive && _mascot && _mascot->isVisibleTo(this) && _mascot->parentWidget() == this)
        region += _mascot->geometry();
    // An empty region would remove the mask and let the whole pointer catch input. One pixel
    // outside the widget keeps the mask in force with nothing to hit.
    if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
    if (mask() != region) setMask(region);
}

void MascotPointer::_skipTapped() {
    if (_skipped) return;
    _skipped = true;
    // The local copy keeps the function alive even if the callback deletes the pointer, and
    // _skipped is set first so that a second tap does nothing.
    auto onSkip = _onSkip;
    if (onSkip) onSkip();
}

void MascotPointer::playFling() { _emotion.play(); }

bool MascotPointer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // On a visible pointer setGeometry leads to resizeEvent and so to _frame, which drops
        // _smoothed. The layer shares the parent's coordinates and needs the same rectangle for
        // the ring to line up.
        setGeometry(parentWidget()->rect());
        if (_ringLayer) _ringLayer->setGeometry(parentWidget()->rect());
    } else if (watched == this && _ringLayer) {
        // The ring's layer shows, hides and stacks with the pointer.
        switch (event->type()) {
        case QEvent::Show:
            _ringLayer->show();
            _ringLayer->stackUnder(this);
            break;
        case QEvent::Hide:
            _ringLayer->hide();
            break;
        case QEvent::ZOrderChange:
            _ringLayer->stackUnder(this);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MascotPointer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _frame();
}

} // namespace cv::ui
