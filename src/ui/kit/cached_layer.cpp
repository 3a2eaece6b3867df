/*
 * Keeps a rendered layer in an image and brings it up to date only when it is asked for. Both
 * paint() overloads go through image(), which returns the kept pixels, redraws the dirty region or
 * redraws everything. The drawing itself comes from the raster callback if one is set, otherwise
 * from the canvas callback, at full size or through a smaller draft.
 */
#include "ui/kit/cached_layer.h"

#include <QPainter>

#include "ui/kit/smooth_enlarge.h"
#include "ui/runtime/kept_picture.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

const QImage &CachedLayer::image(QSize size, qreal devicePixelRatio) {
    const QSize pixels = size * devicePixelRatio;
    if (_valid && _image.size() == pixels && _image.devicePixelRatio() == devicePixelRatio) return _image;
    // Taken before the reset: an empty region from here on means the whole layer.
    std::optional<QRectF> region = _dirty;
    _dirty.reset();
    if (_image.size() != pixels || _image.devicePixelRatio() != devicePixelRatio) {
        _image = QImage(pixels, _opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        _image.setDevicePixelRatio(devicePixelRatio);
        // A new image starts with undefined pixels, so a partial redraw would leave rubbish around
        // the region.
        region.reset();
    }
    _valid = true;
    // An empty widget gives a null image, which cannot be painted on.
    if (_image.isNull()) return _image;
    const QRectF full(QPointF(0, 0), QSizeF(size));
    const QRectF area = region ? region->intersected(full) : full;
    if (_raster) {
        const QRectF device(area.topLeft() * devicePixelRatio, area.size() * devicePixelRatio);
        _raster(_image, device.toAlignedRect() & _image.rect(), QSizeF(size));
        return _image;
    }
    QPainter painter(&_image);
    painter.setClipRect(area);
    // Source mode replaces the old pixels; blending transparent over them would leave the previous
    // step visible.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, _opaque ? Qt::black : Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (_renderScale < 1.0) {
        const double scale = devicePixelRatio * _renderScale;
        // A 1000 by 802 layer at ratio 1.5 and scale 0.25 gives 375 by 301; the minimum of one
        // pixel keeps tiny layers drawable.
        const QSize small = (QSizeF(size) * scale).toSize().expandedTo(QSize(1, 1));
        QImage draft(small, _opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        draft.fill(_opaque ? Qt::black : Qt::transparent);
        // One draft pixel of margin so the enlargement blends across the region's edge.
        const QRectF draftArea = QRectF(area.topLeft() * scale, area.size() * scale).adjusted(-2, -2, 2, 2) &
                                 QRectF(QPointF(0, 0), QSizeF(small));
        {
            QPainter draftPainter(&draft);
            draftPainter.setClipRect(draftArea);
            // Uses the rounded draft size, 301/802 rather than 0.375 in that example, so the layer
            // fills the draft exactly.
            draftPainter.scale(double(small.width()) / size.width(), double(small.height()) / size.height());
            QPainterCanvas canvas(draftPainter);
            _render(canvas, QSizeF(size));
        }
        // Closed before enlargeSmoothly() writes into the same image.
        painter.end();
        const QRectF device(area.topLeft() * devicePixelRatio, area.size() * devicePixelRatio);
        enlargeSmoothly(draft, _image, device.toAlignedRect());
    } else {
        QPainterCanvas canvas(painter);
        _render(canvas, QSizeF(size));
    }
    return _image;
}

void CachedLayer::paint(QWidget *widget) {
    const QImage &layer = image(widget->size(), widget->devicePixelRatioF());
    QPainter painter(widget);
    painter.drawImage(0, 0, layer);
}

void CachedLayer::paint(QWidget *widget, const QRegion &region) {
    drawKeptPicture(widget, region, image(widget->size(), widget->devicePixelRatioF()));
}

} // namespace cv::ui
