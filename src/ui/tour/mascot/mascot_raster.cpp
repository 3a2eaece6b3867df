/*
 * Fills polygons with soft edges in a solid colour or a gradient, without Qt's own path filling.
 * paint() sorts the edges and works down the shape in bands of rows: _line adds signed areas to
 * cells, _shadeRow sums them from left to right into coverage and writes premultiplied pixels, and
 * _blend draws those as small images. The three steps must run in that order for each band, as
 * they pass their results on through one scratch buffer per thread. Each step clears what it has
 * used up, so the next band or shape finds zeros.
 */
#include "ui/tour/mascot/mascot_raster.h"

#include <QImage>
#include <QLinearGradient>
#include <algorithm>
#include <cmath>
#include <list>
#include <numbers>
#include <utility>

namespace cv::ui::mascot_detail {

namespace {

constexpr int kTableSize = 1024;
// Larger shapes are left to Qt (the mascot's largest, its ripples, are far smaller).
constexpr double kMaxSide = 2048;
// Rows blended as one piece, and the gap across which two pieces merge.
constexpr int kBandRows = 48;
constexpr int kMergeGap = 24;

// Kept clear between shapes: a shape writes only where it covers and
// clears what it wrote.
struct Scratch {
    // Changes in coverage, not coverage itself: a pixel's value is the sum of the cells from the
    // row's start up to it.
    std::vector<float> area;
    std::vector<MascotRaster::Row> rows;
    // Pixels of one band, `stride` to a row, shown to the painter through a
    // read-only image: writing to them never makes Qt copy them.
    std::vector<QRgb> pixels;
    // In pixels. It only grows, so a narrower shape leaves the right part of each row unused.
    int stride = 0;
    // Reused from shape to shape.
    std::vector<MascotRaster::Edge> edges;
    // Points into `edges`, so `edges` must not grow once this is being filled.
    std::vector<const MascotRaster::Edge *> active;
    std::vector<MascotRaster::Span> pieces;
};

Scratch &scratch() {
    thread_local Scratch s;
    return s;
}

// `c` times k/255, per channel (two channels per multiply).
QRgb scaled(QRgb c, unsigned k) {
    // Red and blue, then alpha and green, each have 16 bits of room, so the products cannot spill
    // into each other. Adding the product's own high byte and a half divides by 255 with rounding:
    // 200 at k 128 is 25600, plus 100 and 128, shifted down to 100. All four channels shrink
    // alike, so the colour stays premultiplied.
    unsigned rb = (c & 0xff00ffu) * k;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    unsigned ag = ((c >> 8) & 0xff00ffu) * k;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return ag | rb;
}

// std::floor and std::ceil are library calls without SSE4.1; these run per edge and row.
int floorToInt(double v) {
    const int i = static_cast<int>(v);
    // The cast drops the fraction towards zero, which is too high for negatives: -1.5 becomes -1,
    // and the comparison takes it to -2.
    return i - static_cast<int>(v < i);
}
int ceilToInt(double v) { return -floorToInt(-v); }

// Entry i holds the colour at (i + 0.5) / kTableSize.
int tableIndex(double t) { return std::clamp(static_cast<int>(t * kTableSize), 0, kTableSize - 1); }

} // namespace

// Returns a reference into a per-thread cache of the 24 most recently used gradients. List nodes
// do not move, so it stays valid when entries are reordered, but not once its entry has been
// pushed out by newer gradients.
const std::vector<QRgb> &gradientTable(const QGradientStops &stops) {
    thread_local std::list<std::pair<QGradientStops, std::vector<QRgb>>> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first != stops) continue;
        cache.splice(cache.begin(), cache, it);
        return cache.front().second;
    }
    // Drawn by Qt itself: the same interpolation as the gradients it paints.
    QImage strip(kTableSize, 1, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&strip);
        QLinearGradient g(0, 0, kTableSize, 0);
        g.setStops(stops);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRectF(0, 0, kTableSize, 1), g);
    }
    const auto *line = reinterpret_cast<const QRgb *>(strip.constScanLine(0));
    cache.emplace_front(stops, std::vector<QRgb>(line, line + kTableSize));
    if (cache.size() > 24) cache.pop_back();
    return cache.front().second;
}

void MascotRaster::addPolygon(const QPolygonF &points) {
    if (points.size() < 3) return;
    _bounds = _bounds.isNull() ? points.boundingRect() : _bounds.united(points.boundingRect());
    _contours.push_back(points);
}

bool MascotRaster::fits() const {
    // A NaN or infinite width or height fails these comparisons, so paint() never sizes its
    // buffers from one.
    return !_contours.empty() && _bounds.width() < kMaxSide && _bounds.height() < kMaxSide &&
           std::isfinite(_bounds.left()) && std::isfinite(_bounds.top());
}

void MascotRaster::_touch(Row &row, int from, int to) const {
    for (int i = 0; i < row.runs; ++i) {
        Span &s = row.cells[i];
        // Runs that overlap or merely adjoin are joined: 5..8 touched by 9..12 becomes 5..12.
        // Widening can make a run overlap another, which _shadeRow allows for.
        if (from <= s.to + 1 && to >= s.from - 1) {
            s.from = std::min(s.from, from);
            s.to = std::max(s.to, to);
            return;
        }
    }
    if (row.runs < kMaxRuns) {
        row.cells[row.runs++] = {from, to};
        return;
    }
    // Too many: widen the nearest run (exact, only slower).
    int best = 0, bestGap = _width;
    for (int i = 0; i < kMaxRuns; ++i) {
        const int gap = std::max(row.cells[i].from - to, from - row.cells[i].to);
        if (gap < bestGap) bestGap = gap, best = i;
    }
    row.cells[best].from = std::min(row.cells[best].from, from);
    row.cells[best].to = std::max(row.cells[best].to, to);
}

// Adds the edge's signed area to the cells it crosses: each cell's value
// applies to its pixel and (summed along the row) to every pixel right of it.
void MascotRaster::_line(QPointF a, QPointF b) {
    // A level edge covers no height, so it changes no coverage, and the slope below would divide
    // by zero.
    if (a.y() == b.y()) return;
    // Edges going down count positive and edges going up negative, so the left and right sides of
    // a shape cancel out and the sum returns to 0 beyond it.
    double dir = 1;
    if (a.y() > b.y()) {
        std::swap(a, b);
        dir = -1;
    }
    auto &area = scratch().area;
    const double dxdy = (b.x() - a.x()) / (b.y() - a.y());
    // Only the rows of the present band are visited; an edge that crosses several bands is handed
    // in again for each.
    const int y0 = std::max(floorToInt(a.y()), _top);
    const int y1 = std::min(ceilToInt(b.y()), _top + _height);
    for (int y = y0; y < y1; ++y) {
        const double top = std::max<double>(y, a.y()), bottom = std::min<double>(y + 1, b.y());
        if (bottom <= top) continue;
        const double xa = a.x() + (top - a.y()) * dxdy - _left;
        const double xb = a.x() + (bottom - a.y()) * dxdy - _left;
        const double d = (bottom - top) * dir;
        const double lo = std::min(xa, xb), hi = std::max(xa, xb);
        const int i0 = floorToInt(lo);
        Row &row = scratch().rows[static_cast<std::size_t>(y - _top)];
        float *cells = area.data() + static_cast<std::ptrdiff_t>(y - _top) * _width;
        // The edge stays within one pixel column in this row. An upright edge at x = 3.25 over the
        // full row adds 0.75 to cell 3 and 0.25 to cell 4: pixel 3 is covered by 0.75, those after
        // it by 1.
        if (hi <= i0 + 1) {
            const double xm = 0.5 * (xa + xb) - i0;
            cells[i0] += static_cast<float>(d * (1 - xm));
            cells[i0 + 1] += static_cast<float>(d * xm);
            _touch(row, i0, i0 + 1);
            continue;
        }
        // The edge crosses several columns, so its height is shared out among them, and the shares
        // add up to d. From x = 0 to 2 over a full row the cells get 0.25, 0.5 and 0.25, giving
        // pixels covered by 0.25, 0.75 and then 1.
        const double s = 1 / (hi - lo);
        const double f0 = lo - i0;
        const double a0 = 0.5 * s * (1 - f0) * (1 - f0);
        const int i1 = ceilToInt(hi);
        const double f1 = hi - i1 + 1;
        const double am = 0.5 * s * f1 * f1;
        cells[i0] += static_cast<float>(d * a0);
        if (i1 == i0 + 2) {
            cells[i0 + 1] += static_cast<float>(d * (1 - a0 - am));
        } else {
            // With more columns, the inner ones get equal shares of d * s. From x = 0 to 4 the
            // cells are 0.125, 0.25, 0.25, 0.25 and 0.125.
            const double a1 = s * (1.5 - f0);
            cells[i0 + 1] += static_cast<float>(d * (a1 - a0));
            for (int i = i0 + 2; i < i1 - 1; ++i)
                cells[i] += static_cast<float>(d * s);
            const double a2 = a1 + (i1 - i0 - 3) * s;
            cells[i1 - 1] += static_cast<float>(d * (1 - a2 - am));
        }
        cells[i1] += static_cast<float>(d * am);
        _touch(row, i0, i1);
    }
}

void MascotRaster::_shadeRow(int y, const RasterShade &shade) {
    Scratch &s = scratch();
    Row &row = s.rows[static_cast<std::size_t>(y)];
    if (row.runs == 0) return;
    // Runs were recorded in the order of the edges, but the running sum needs them from left to
    // right.
    std::sort(row.cells.begin(), row.cells.begin() + row.runs,
              [](const Span &a, const Span &b) { return a.from < b.from; });
    float *cells = s.area.data() + static_cast<std::ptrdiff_t>(y) * _width;
    QRgb *line = s.pixels.data() + static_cast<std::ptrdiff_t>(y) * s.stride;
    const double opacity = std::clamp(shade.opacity, 0.0, 1.0);
    // The gradient's coordinates at the row's first pixel centre, and per pixel.
    const QTransform &m = shade.toShader;
    // y counts from the top of the band, so _top is added to get device coordinates. Stepping by
    // m11 and m12 then replaces a full transform per pixel.
    const double deviceX = _left + 0.5, deviceY = y + _top + 0.5;
    const double baseX = m.m11() * deviceX + m.m21() * deviceY + m.dx() - shade.centre.x();
    const double baseY = m.m12() * deviceX + m.m22() * deviceY + m.dy() - shade.centre.y();
    const double stepX = m.m11(), stepY = m.m12();
    const double invRadius = shade.radius > 0 ? 1 / shade.radius : 0;
    const QRgb *table = shade.table ? shade.table->data() : nullptr;
    auto markWritten = [&row](int from, int to) {
        // Pixels arrive from left to right, so only the last span can be extended. Gaps taken in
        // this way hold zeros, which are transparent.
        Span *last = row.written > 0 ? &row.pixels[static_cast<std::size_t>(row.written - 1)] : nullptr;
        if (last && (from <= last->to + kMergeGap || row.written == kMaxRuns))
            last->to = to;
        else
            row.pixels[static_cast<std::size_t>(row.written++)] = {from, to};
    };
    // Pixels [from, to) at one coverage.
    auto shadeRun = [&](int from, int to, float coverage) {
        // Rounded: (2v + 1) / 2 taken down.
        const auto k = static_cast<unsigned>(std::min(1.0f, coverage) * opacity * 510 + 1) / 2;
        if (k == 0 || from >= to) return;
        markWritten(from, to - 1);
        if (shade.kind == RasterShade::Kind::solid) {
            std::fill(line + from, line + to, k >= 255 ? shade.solid : scaled(shade.solid, k));
            return;
        }
        double px = baseX + stepX * from, py = baseY + stepY * from;
        for (int x = from; x < to; ++x, px += stepX, py += stepY) {
            double t = 0;
            if (shade.kind == RasterShade::Kind::radial) {
                t = std::sqrt(px * px + py * py) * invRadius;
            } else {
                t = (std::atan2(py, px) - shade.startAngle) * (0.5 / std::numbers::pi);
                // Wraps the angle into one turn: a quarter turn before the start is -0.25 and
                // becomes 0.75.
                t -= std::floor(t);
            }
            const QRgb colour = table[tableIndex(t)];
            line[x] = k >= 255 ? colour : scaled(colour, k);
        }
    };
    float acc = 0;
    int x = row.cells[0].from;
    for (int r = 0; r < row.runs; ++r) {
        const Span run = row.cells[static_cast<std::size_t>(r)];
        // Starts after the pixels already done when runs overlap.
        const int from = std::max(run.from, x);
        // Between touched cells the coverage holds still.
        if (std::abs(acc) > 0.5f / 255) shadeRun(x, from, std::abs(acc));
        for (int i = from; i <= run.to; ++i) {
            acc += cells[i];
            // Must be cleared here: the next band adds to the same cells.
            cells[i] = 0;
            shadeRun(i, i + 1, std::abs(acc));
        }
        x = std::max(x, run.to + 1);
    }
    row.runs = 0;
}

void MascotRaster::_blend(QPainter &painter) {
    Scratch &s = scratch();
    const QImage view(reinterpret_cast<const uchar *>(s.pixels.data()), s.stride, kBandRows, s.stride * 4,
                      QImage::Format_ARGB32_Premultiplied);
    std::vector<Span> &pieces = s.pieces;
    for (int band = 0; band < _height; band += kBandRows) {
        const int rows = std::min(kBandRows, _height - band);
        pieces.clear();
        for (int y = band; y < band + rows; ++y) {
            const Row &row = s.rows[static_cast<std::size_t>(y)];
            pieces.insert(pieces.end(), row.pixels.begin(), row.pixels.begin() + row.written);
        }
        if (pieces.empty()) continue;
        // The spans of all rows are merged into column ranges that do not overlap, so no pixel is
        // blended twice, which would make soft edges too strong. Each range is drawn for the full
        // band height; rows that wrote nothing there are transparent.
        std::sort(pieces.begin(), pieces.end(), [](const Span &a, const Span &b) { return a.from < b.from; });
        Span piece = pieces.front();
        auto draw = [&](Span p) {
            painter.drawImage(QPoint(p.from + _left, band + _top), view, QRect(p.from, band, p.to - p.from + 1, rows));
        };
        for (std::size_t i = 1; i < pieces.size(); ++i) {
            if (pieces[i].from <= piece.to + kMergeGap) {
                piece.to = std::max(piece.to, pieces[i].to);
                continue;
            }
            draw(piece);
            piece = pieces[i];
        }
        draw(piece);
        // Clears only the written spans, and only after drawing, so the buffer is all zeros again
        // at little cost.
        for (int y = band; y < band + rows; ++y) {
            Row &row = s.rows[static_cast<std::size_t>(y)];
            QRgb *line = s.pixels.data() + static_cast<std::ptrdiff_t>(y) * s.stride;
            for (int i = 0; i < row.written; ++i)
                std::fill(line + row.pixels[static_cast<std::size_t>(i)].from,
                          line + row.pixels[static_cast<std::size_t>(i)].to + 1, 0u);
            row.written = 0;
        }
    }
}

void MascotRaster::paint(QPainter &painter, const RasterShade &shade) {
    if (!fits()) return;
    // One spare column on the left and two on the right, because _line also writes the cell after
    // an edge. Bounds from 10.3 to 21 give columns 9 to 22; an upright edge at 21 writes cells 21
    // and 22.
    _left = static_cast<int>(std::floor(_bounds.left())) - 1;
    _width = static_cast<int>(std::ceil(_bounds.right())) - _left + 2;
    const int top = static_cast<int>(std::floor(_bounds.top()));
    const int bottom = std::max(top + 1, static_cast<int>(std::ceil(_bounds.bottom())));
    Scratch &s = scratch();
    // One band of rows at a time: its cells and pixels stay in the cache
    // (a whole ripple's would not).
    const auto cells = static_cast<std::size_t>(_width) * kBandRows;
    // The cells are all zero between shapes, so a new row width needs no clearing, and the buffer
    // only has to grow.
    if (s.area.size() < cells) s.area.resize(cells, 0.0f);
    if (s.rows.size() < static_cast<std::size_t>(kBandRows)) s.rows.resize(kBandRows);
    if (s.stride < _width) {
        s.stride = _width;
        s.pixels.assign(static_cast<std::size_t>(s.stride) * kBandRows, 0u);
    }
    std::vector<Edge> &edges = s.edges;
    edges.clear();
    for (const QPolygonF &contour : _contours) {
        for (qsizetype i = 0; i < contour.size(); ++i) {
            // The remainder joins the last point to the first, so contours need not be closed by
            // the caller. An open one would leave coverage running on to the right.
            const QPointF a = contour[i], b = contour[(i + 1) % contour.size()];
            if (a.y() != b.y()) edges.push_back({a, b, std::min(a.y(), b.y()), std::max(a.y(), b.y())});
        }
    }
    // Sorted by top, the edges can be taken up in one pass with `next` while the bands move down.
    std::sort(edges.begin(), edges.end(), [](const Edge &x, const Edge &y) { return x.top < y.top; });
    std::vector<const Edge *> &active = s.active;
    active.clear();
    std::size_t next = 0;
    painter.save();
    // Untransformed device pixels: the blend stays on Qt's plain image path.
    painter.setWorldTransform(painter.deviceTransform().inverted() * painter.worldTransform());
    // The shade's opacity is already worked into the pixels, so the painter's own must not dim
    // them again.
    painter.setOpacity(1);
    for (_top = top; _top < bottom; _top += kBandRows) {
        _height = std::min(kBandRows, bottom - _top);
        const double bandBottom = _top + _height;
        // Drops edges that ended at or above this band; those reaching further down stay for the
        // next ones. A shape 100 rows high takes bands of 48, 48 and 4.
        std::erase_if(active, [this](const Edge *e) { return e->bottom <= _top; });
        while (next < edges.size() && edges[next].top < bandBottom)
            active.push_back(&edges[next++]);
        // All edges must be in the cells before any row is shaded, since a pixel's coverage
        // depends on each edge to its left.
        for (const Edge *e : active)
            _line(e->a, e->b);
        for (int y = 0; y < _height; ++y)
            _shadeRow(y, shade);
        // Has to happen before the next band, which writes to the same pixel rows.
        _blend(painter);
    }
    painter.restore();
}

} // namespace cv::ui::mascot_detail
