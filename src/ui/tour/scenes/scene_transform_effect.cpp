#include "ui/tour/scenes/scene_transform_effect.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

#include "ui/runtime/geometry.h"
#include "ui/tour/mascot/mascot.h"

namespace cv::ui {

SceneTransformEffect::SceneTransformEffect(QObject *parent) : QGraphicsEffect(parent) {}

void SceneTransformEffect::setTransform(double scale, double rotation, QPointF pivot, double opacity) {
    if (scale == _scale && rotation == _rotation && pivot == _pivot && opacity == _opacity) return;
    // The old area must be repainted too; updateBoundingRect asks for the new one.
    _scale = scale;
    _rotation = rotation;
    _pivot = pivot;
    _opacity = opacity;
    updateBoundingRect();
    update();
}

QTransform SceneTransformEffect::_turnAbout(QPointF pivot) const {
    QTransform turn;
    turn.translate(pivot.x(), pivot.y());
    turn.rotate(toDegrees(_rotation));
    turn.scale(_scale, _scale);
    turn.translate(-pivot.x(), -pivot.y());
    return turn;
}

QRectF SceneTransformEffect::boundingRectFor(const QRectF &rect) const {
    // `rect` is on the device: the pivot is taken there, at the device's scale.
    const QRectF logical = sourceBoundingRect(Qt::LogicalCoordinates);
    const double ratio = logical.width() > 0 ? rect.width() / logical.width() : 1.0;
    return _turnAbout(rect.topLeft() + _pivot * ratio).mapRect(rect);
}

void SceneTransformEffect::draw(QPainter *painter) {
    if (_opacity <= 0 || _scale <= 0) return;
    if (_scale == 1 && _rotation == 0 && _opacity >= 1) {
        drawSource(painter);
        return;
    }
    // In device coordinates: without padding the pixmap is exactly the
    // widget and `offset` its top-left on the device, so the pivot lies at
    // offset + pivot (in device pixels) whatever transform the painter holds.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QTransform turn = _turnAbout(QPointF(offset) + _pivot * pixmap.devicePixelRatio());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * std::min(_opacity, 1.0));
    painter->setWorldTransform(turn);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

void applyMascotTransform(Mascot *mascot, double scale, double rotation, QPointF pivot, double opacity) {
    QWidget *layer = mascot ? mascot->paintLayer() : nullptr;
    if (!layer) return;
    auto *effect = qobject_cast<SceneTransformEffect *>(layer->graphicsEffect());
    if (!effect) {
        effect = new SceneTransformEffect(layer);
        layer->setGraphicsEffect(effect);
    }
    QPoint home;
    if (layer != mascot && layer->parentWidget()) home = mascot->mapTo(layer->parentWidget(), QPoint()) - layer->pos();
    effect->setTransform(scale, rotation, pivot + QPointF(home), opacity);
}

} // namespace cv::ui
