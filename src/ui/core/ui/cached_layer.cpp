/*
 * Keeps a drawn layer in a pixmap and calls the render function again only after invalidation or a
 * change of pixel size. With a render scale below 1 it draws into a smaller image first and
 * stretches that, trading sharpness for fewer pixels to draw.
 */
#include "ui/core/ui/cached_layer.h"

#include <QPainter>

#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

const QPixmap &CachedLayer::pixmap(QSize size, qreal devicePixelRatio) {
    if (_valid && _pixmap.size() == size * devicePixelRatio) return _pixmap;
    if (_pixmap.size() != size * devicePixelRatio) {
        _pixmap = QPixmap(size * devicePixelRatio);
        _pixmap.setDevicePixelRatio(devicePixelRatio);
    }
    // A pixmap of unchanged size is reused, so the old picture has to be wiped first.
    _pixmap.fill(_opaque ? Qt::black : Qt::transparent);
    QPainter painter(&_pixmap);
    if (_renderScale < 1.0) {
        const QSize small = (QSizeF(size) * devicePixelRatio * _renderScale).toSize().expandedTo(QSize(1, 1));
        QImage draft(small, _opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        draft.fill(_opaque ? Qt::black : Qt::transparent);
        {
            QPainter draftPainter(&draft);
            // The scale comes from the rounded draft size, not from _renderScale, so the layer
            // fills the draft exactly.
            draftPainter.scale(double(small.width()) / size.width(), double(small.height()) / size.height());
            QPainterCanvas canvas(draftPainter);
            _render(canvas, QSizeF(size));
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), draft);
    } else {
        QPainterCanvas canvas(painter);
        _render(canvas, QSizeF(size));
    }
    _valid = true;
    return _pixmap;
}

void CachedLayer::paint(QWidget *widget) {
    const QPixmap &layer = pixmap(widget->size(), widget->devicePixelRatioF());
    QPainter painter(widget);
    painter.drawPixmap(0, 0, layer);
}

} // namespace cv::ui
