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
    _pixmap.fill(Qt::transparent);
    QPainter painter(&_pixmap);
    QPainterCanvas canvas(painter);
    _render(canvas, QSizeF(size));
    _valid = true;
    return _pixmap;
}

void CachedLayer::paint(QWidget *widget) {
    const QPixmap &layer = pixmap(widget->size(), widget->devicePixelRatioF());
    QPainter painter(widget);
    painter.drawPixmap(0, 0, layer);
}

} // namespace cv::ui
