#include "ui/runtime/kept_picture.h"

#include <QPainter>

namespace cv::ui {

void drawKeptPicture(QWidget *widget, const QRegion &region, const QImage &picture) {
    const qreal ratio = picture.devicePixelRatio();
    QPainter painter(widget);
    for (const QRect &piece : region)
        painter.drawImage(QRectF(piece), picture,
                          QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
}

} // namespace cv::ui
