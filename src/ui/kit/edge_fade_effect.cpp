/*
 * Renders the source to a pixmap, scales its alpha with a vertical gradient and draws it back in
 * place.
 */
#include "ui/kit/edge_fade_effect.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace cv::ui {

// The cap of 0.5 keeps the bands from crossing. A share of 0.1 on a height of 300 fades 30 at
// either end.
EdgeFadeEffect::EdgeFadeEffect(double share, QObject *parent)
    : QGraphicsEffect(parent), _share(std::clamp(share, 0.0, 0.5)) {}

void EdgeFadeEffect::draw(QPainter *painter) {
    QPoint offset;
    QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull() || _share <= 0) {
        drawSource(painter);
        return;
    }
    {
        // Without padding the pixmap is exactly the widget.
        const QRectF box(QPointF(0, 0), pixmap.deviceIndependentSize());
        QPainter mask(&pixmap);
        // DestinationIn keeps the pixmap's colours and multiplies them by the gradient's alpha.
        mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient fade(box.topLeft(), box.bottomLeft());
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(_share, Qt::black);
        fade.setColorAt(1 - _share, Qt::black);
        fade.setColorAt(1, Qt::transparent);
        mask.fillRect(box, fade);
    }
    // The offset is in device coordinates already, so the world transform must not apply again.
    const QTransform world = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(world);
}

} // namespace cv::ui
