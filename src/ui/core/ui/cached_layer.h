#pragma once
// A background layer rendered once into a pixmap and re-rendered only when
// invalidated, so the content above it can repaint without redrawing it.

#include <QPixmap>
#include <QWidget>
#include <functional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

class CachedLayer {
public:
    using Render = std::function<void(Canvas &, QSizeF)>;
    explicit CachedLayer(Render render) : _render(std::move(render)) {}

    void invalidate() { _valid = false; }
    // Paints the layer onto `widget` (inside its paintEvent).
    void paint(QWidget *widget);
    // Renders the layer into `image`-sized pixmap now (benchmarks, gallery).
    const QPixmap &pixmap(QSize size, qreal devicePixelRatio = 1.0);

private:
    Render _render;
    QPixmap _pixmap;
    bool _valid = false;
};

} // namespace cv::ui
