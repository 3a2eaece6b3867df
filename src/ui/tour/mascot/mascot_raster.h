#pragma once
// An anti-aliased scanline rasteriser for the mascot's simple shapes, run on
// the calling thread. Qt's raster engine hands every fill of more than a few
// dozen spans to its thread pool; the mascot's rings, arcs and dots are thin
// or small, and waking the pool for them costs far more than drawing them.
// A shape is a set of closed polygons in device pixels (non-zero coverage
// from exact pixel areas); its pixels are shaded into a scratch image and
// blended onto the painter untransformed, in a few pieces around what it
// covers.

#include <QGradientStops>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <vector>

namespace cv::ui::mascot_detail {

// The colour of a shape at a device pixel.
struct RasterShade {
    enum class Kind { solid, radial, sweep };
    Kind kind = Kind::solid;
    // Premultiplied.
    QRgb solid = 0;
    // 1024 premultiplied colours along the gradient (radial, sweep).
    const std::vector<QRgb> *table = nullptr;
    // Device pixel → the gradient's coordinates.
    QTransform toShader;
    QPointF centre;
    // Radial: the gradient's radius. Sweep: where the table starts (clockwise radians).
    double radius = 0;
    double startAngle = 0;
    double opacity = 1;
};

class MascotRaster {
public:
    // Adds a closed contour in device pixels; contours running the other way cut holes.
    void addPolygon(const QPolygonF &points);
    // Whether the shape is small enough for this rasteriser.
    bool fits() const;
    // Shades the shape and blends it onto `painter`.
    void paint(QPainter &painter, const RasterShade &shade);

    // Bookkeeping of the scratch rows (shared by every shape on a thread).
    struct Span {
        int from;
        int to; // inclusive
    };
    struct Edge {
        QPointF a, b;
        double top, bottom;
    };
    static constexpr int kMaxRuns = 8;
    struct Row {
        // Accumulation cells touched by edges.
        int runs = 0;
        std::array<Span, kMaxRuns> cells{};
        // Pixels written, to blend and then clear.
        int written = 0;
        std::array<Span, kMaxRuns> pixels{};
    };

private:
    void _line(QPointF a, QPointF b);
    void _touch(Row &row, int from, int to) const;
    void _shadeRow(int y, const RasterShade &shade);
    void _blend(QPainter &painter);

    std::vector<QPolygonF> _contours;
    QRectF _bounds;
    // The accumulation area: columns from _left, rows from _top.
    int _left = 0, _top = 0, _width = 0, _height = 0;
};

// A gradient's colours at 1024 steps, premultiplied, as Qt's raster engine
// interpolates them (the last few gradients are kept).
const std::vector<QRgb> &gradientTable(const QGradientStops &stops);

} // namespace cv::ui::mascot_detail
