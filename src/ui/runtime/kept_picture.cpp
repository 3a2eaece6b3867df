/*
 * Holds a widget's drawing in an image: keptPictureFits tells whether the image still matches,
 * clearKeptPicture readies it for new drawing, and drawKeptPicture copies it to the widget.
 */
#include "ui/runtime/kept_picture.h"

#include <QPainter>

namespace cv::ui {

namespace {
// The check and the allocation both round here, so they agree on fractional sizes.
QSize devicePixels(QSizeF size, qreal ratio) { return QSizeF(size * ratio).toSize(); }
} // namespace

bool keptPictureFits(const QImage &picture, QSizeF size, qreal ratio) {
    return !picture.isNull() && picture.size() == devicePixels(size, ratio) && picture.devicePixelRatio() == ratio;
}

void clearKeptPicture(QImage &picture, QSizeF size, qreal ratio) {
    const QSize pixels = devicePixels(size, ratio);
    if (picture.size() != pixels) picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
}

void drawKeptPicture(QWidget *widget, const QRegion &region, const QImage &picture) {
    // The region is in logical units, the source rectangle in image pixels: at ratio 1.5 a piece
    // at (10, 20) reads from (15, 30).
    const qreal ratio = picture.devicePixelRatio();
    QPainter painter(widget);
    for (const QRect &piece : region)
        painter.drawImage(QRectF(piece), picture,
                          QRectF(QPointF(piece.topLeft()) * ratio, QSizeF(piece.size()) * ratio));
}

} // namespace cv::ui
