#include "ui/tour/mascot/mascot.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/tour/mascot/mascot_canvas.h"
#include "ui/tour/mascot/mascot_layer.h"

namespace cv::ui {

Mascot::Mascot(MascotParams params, QWidget *parent)
    : QWidget(parent), _params(std::move(params)), _ticker([this](double elapsedMs) { tick(elapsedMs / 1000.0); }) {
    setFixedSize(_side(), _side());
    // The touch square takes the mouse; the box itself never does.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    _physics = MascotPhysics::start(_params.size, _params.gaze);
    _morph.state = _params.state;
    _rebuild();
    _applyInteractive();
    _follow();
    _ticker.start(this);
}

Mascot::~Mascot() {
    _ticker.stop();
    // The touch area may be inside its own mouse handler (a fling's callback
    // removed this view): it goes at the next turn, without its handlers.
    if (_touch) {
        _touch->detach();
        _touch->deleteLater();
    }
    delete _layer.data();
}

void Mascot::setParams(MascotParams params) {
    if (params.state != _params.state) _morph.change(params.state, _physics.clock);
    const bool resized = params.size != _params.size;
    _params = std::move(params);
    _physics.size = _params.size;
    if (resized) setFixedSize(_side(), _side());
    _applyInteractive();
    _rebuild();
    _follow();
}

void Mascot::setState(MascotState state) {
    MascotParams next = _params;
    next.state = state;
    setParams(std::move(next));
}

void Mascot::setGaze(std::optional<QPointF> gaze) {
    MascotParams next = _params;
    next.gaze = gaze;
    setParams(std::move(next));
}

void Mascot::setColor(const QColor &color) {
    MascotParams next = _params;
    next.color = color;
    setParams(std::move(next));
}

QSize Mascot::sizeHint() const { return {_side(), _side()}; }

QWidget *Mascot::paintLayer() const { return _layer; }
QWidget *Mascot::touchArea() const { return _touch; }

int Mascot::_side() const { return static_cast<int>(std::lround(_params.size)); }
int Mascot::_reach() const { return static_cast<int>(std::ceil(_params.size * kMascotPaintReach)); }

void Mascot::tick(double seconds) {
    _physics.tick(seconds, _params.gaze);
    _rebuild();
    _follow();
    if (!_layer) return;
    // Only where this frame or the last one painted: the page under the
    // layer repaints with it.
    const QRect painted = paintedRect();
    _layer->update(painted | _lastPainted);
    _lastPainted = painted;
}

QRect Mascot::paintedRect() const {
    const QRect all(QPoint(), _layer->size());
    // Held, tilted or shaking: the turn about the bottom centre moves everything.
    if (_params.interactive && (_physics.hold > 1e-3 || std::abs(_physics.tilt()) > 1e-3)) return all;
    const double half = _params.size / 2;
    QPointF centre = mascotCenter(QSizeF(_params.size, _params.size), _painter.frame.mood);
    if (_painter.gaze) centre += *_painter.gaze * 0.07 * half;
    if (_params.interactive) centre += _physics.offset;
    centre += QPointF(_reach(), _reach()) - QPointF(_layerShift);
    // Sparkles fly out to under twice the half side; without them the halo
    // is the widest part. A little more for the morph's squash.
    const bool sparkles = sparkleCount(_painter.frame, 0.6 * _painter.tickle) > 0;
    const double extent = (sparkles ? 1.95 : 1.15) * half * 1.05 + 2;
    return QRectF(centre - QPointF(extent, extent), QSizeF(2 * extent, 2 * extent)).toAlignedRect() & all;
}

void Mascot::_rebuild() {
    _painter = ZemiMascotPainter{
        .frame = buildMascotFrame(_morph, _motion(), _params.color, _params.variant, _physics.clock),
        .flavor = _params.flavor.value_or(TuliLook::flavor),
        .eye = _params.eye.value_or(TuliLook::eye),
        .gaze = _physics.steeringGaze ? std::optional<QPointF>(_physics.gaze) : std::nullopt,
        .tickle = _physics.tickle(),
    };
}

void Mascot::paintFrame(QPainter &painter) const {
    // The canvas's cached glows are drawn scaled on high-density screens:
    // smooth scaling is both the better look and Qt's faster path.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    MascotCanvas canvas(painter);
    const double side = _params.size;
    canvas.save();
    if (_params.interactive) {
        // Innermost first: the held swell and jiggle, the tilt about the
        // bottom centre, then the drag.
        const QPointF offset = _physics.offset;
        canvas.translate(offset.x(), offset.y());
        canvas.translate(side / 2, side);
        canvas.rotate(_physics.tilt());
        canvas.translate(-side / 2, -side);
        const QPointF scale = _physics.holdScale();
        canvas.translate(side / 2, side / 2);
        canvas.scale(scale.x(), scale.y());
        canvas.translate(-side / 2, -side / 2);
    }
    paintMascot(canvas, QSizeF(side, side), _painter);
    canvas.restore();
}

void Mascot::_applyInteractive() {
    if (!_params.interactive) {
        if (_touch) {
            if (_physics.dragging) _physics.dragCancel();
            _touch->detach();
            _touch->deleteLater();
            _touch = nullptr;
        }
        return;
    }
    if (_touch) return;
    QWidget *host = _layerHost();
    MascotTouchArea::Handlers handlers;
    handlers.onTap = [this] {
        _physics.tap();
        _rebuild();
    };
    handlers.onDragStart = [this] { _physics.dragStart(); };
    handlers.onDragMove = [this](QPointF delta) {
        _physics.dragMove(delta);
        _follow();
        if (_layer) _layer->update();
    };
    handlers.onDragEnd = [this](QPointF velocity) {
        if (!_physics.dragEnd(velocity) || !_params.onFling) return;
        // The parent may rebuild or remove the mascot from the callback.
        const auto onFling = _params.onFling;
        onFling();
    };
    handlers.onDragCancel = [this] { _physics.dragCancel(); };
    _touch = new MascotTouchArea(host, std::move(handlers));
}

// An interactive mascot leaves its box when dragged or flung, so it draws on
// its page, above the page's widgets. One that stays in its box draws just
// above itself in its parent, so what the page lays over it (a celebration,
// a dialog) stays over it.
QWidget *Mascot::_layerHost() {
    if (!parentWidget()) return this;
    return _params.interactive ? mascotLayerHost(this) : parentWidget();
}

void Mascot::_stackLayerRightAboveThis() {
    const QObjectList &siblings = parentWidget()->children();
    const auto self = std::find(siblings.cbegin(), siblings.cend(), this);
    const QWidget *next = nullptr;
    for (auto it = self == siblings.cend() ? self : self + 1; it != siblings.cend(); ++it) {
        const auto *widget = qobject_cast<const QWidget *>(*it);
        if (widget && !widget->isWindow()) {
            next = widget;
            break;
        }
    }
    if (next == _layer) return;
    if (next)
        _layer->stackUnder(const_cast<QWidget *>(next));
    else
        _layer->raise();
}

void Mascot::_follow() {
    QWidget *host = _layerHost();
    if (!_layer) {
        _layer = new MascotPaintLayer(host, [this](QPainter &painter) {
            painter.translate(_reach() - _layerShift.x(), _reach() - _layerShift.y());
            paintFrame(painter);
        });
    }
    if (_layer->parentWidget() != host) _layer->setParent(host);
    if (_touch && _touch->parentWidget() != host) _touch->setParent(host);

    const bool shown = host == this || isVisibleTo(host);
    const QPoint home = host == this ? QPoint() : mapTo(host, QPoint());
    const QPointF offset = _params.interactive ? _physics.offset : QPointF();
    _layerShift = QPoint(static_cast<int>(std::lround(offset.x())), static_cast<int>(std::lround(offset.y())));
    const int reach = _reach(), side = _side();
    const QRect layerRect(home + _layerShift - QPoint(reach, reach), QSize(side + 2 * reach, side + 2 * reach));
    if (_layer->geometry() != layerRect) _layer->setGeometry(layerRect);
    if (_layer->isHidden() == shown) _layer->setVisible(shown);

    if (_touch) {
        const double square = 0.66 * _params.size;
        const QPointF corner = QPointF(home) + offset + QPointF(_params.size - square, _params.size - square) / 2;
        const QRect touchRect = QRectF(corner, QSizeF(square, square)).toRect();
        if (_touch->geometry() != touchRect) _touch->setGeometry(touchRect);
        if (_touch->isHidden() == shown) _touch->setVisible(shown);
    }
    if (shown && host != this) {
        if (!_params.interactive) {
            _stackLayerRightAboveThis();
        } else {
            // Above the page's own widgets; the touch square under the painting.
            if (_touch && !isAboveOtherWidgets(_touch)) _touch->raise();
            if (!isAboveOtherWidgets(_layer)) _layer->raise();
        }
    }
}

bool Mascot::event(QEvent *event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
        _follow();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace cv::ui
