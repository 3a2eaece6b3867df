#pragma once
// A background layer rendered once into an image and re-rendered only when
// invalidated, so the content above it can repaint without redrawing it.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

class CachedLayer {
public:
    using Render = std::function<void(Canvas &, QSizeF)>;
    // Writes every pixel of `area` (device pixels) of `image`, which shows a
    // `size` logical area at its device pixel ratio.
    using RasterRender = std::function<void(QImage &image, const QRect &area, QSizeF size)>;

    // An opaque layer (one that covers every pixel) is kept without an alpha
    // channel, which makes drawing it a plain copy.
    // A soft layer (gradients only) may be rendered at `renderScale` of its
    // size and smoothly enlarged into the cache: a fraction of the cost on
    // every step, with no visible loss for blurred shapes.
    explicit CachedLayer(Render render, bool opaque = false, double renderScale = 1.0)
        : _render(std::move(render)), _opaque(opaque), _renderScale(renderScale) {}

    // Renders into the cache's pixels with `raster` instead of through a
    // canvas: for a layer redrawn often whose hand-written rasteriser draws
    // the same as `render` for a fraction of the cost.
    void setRasterRender(RasterRender raster) { _raster = std::move(raster); }

    void invalidate() {
        _valid = false;
        _dirty.reset();
    }
    // Only `region` (in the widget's coordinates) changed: the next render
    // redraws just that part, unless the whole layer is already due.
    void invalidate(const QRectF &region) {
        if (!_valid && !_dirty) return;
        _dirty = _valid ? region : _dirty->united(region);
        _valid = false;
    }
    // Lets the pixels go (the widget is hidden: a page covered by another);
    // the next paint renders them again.
    void release() {
        _image = QImage();
        invalidate();
    }
    // Paints the layer onto `widget` (inside its paintEvent); with `region`
    // (the paint event's), only that part, piece by piece.
    void paint(QWidget *widget);
    void paint(QWidget *widget, const QRegion &region);
    // The layer at `size`, rendered now where it is due (benchmarks, tests).
    const QImage &image(QSize size, qreal devicePixelRatio = 1.0);
    // Memory the layer's pixels hold (tests, benchmarks).
    qsizetype bytes() const { return _image.sizeInBytes(); }

private:
    Render _render;
    RasterRender _raster;
    QImage _image;
    bool _valid = false;
    std::optional<QRectF> _dirty; // while invalid: the part to redraw (none: all)
    bool _opaque;
    double _renderScale;
};

} // namespace cv::ui
