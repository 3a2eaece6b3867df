#include "ui/core/ui/painters/background_raster.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace cv::ui {

namespace {

// A premultiplied colour.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// `color`'s red, green and blue at `alpha` (its own alpha replaced).
Rgba premultiplied(const QColor &color, double alpha) {
    const float a = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    return {color.redF() * a, color.greenF() * a, color.blueF() * a, a};
}

Rgba over(const Rgba &src, const Rgba &dst) {
    const float k = 1.0f - src.a;
    return {src.r + dst.r * k, src.g + dst.g * k, src.b + dst.b * k, src.a + dst.a * k};
}

Rgba scaled(const Rgba &c, float f) { return {c.r * f, c.g * f, c.b * f, c.a * f}; }

int channel(float v) { return std::clamp(static_cast<int>(v * 255.0f + 0.5f), 0, 255); }

// The background is laid on opaque black, so every pixel ends opaque.
quint32 opaquePixel(const Rgba &c) {
    return 0xFF000000u | quint32(channel(c.r)) << 16 | quint32(channel(c.g)) << 8 | quint32(channel(c.b));
}

// Antiderivative in y of clamp(y − row, 0, 1): how much of a pixel row lies
// above a height y, summed along a straight edge.
double rampIntegral(double y, double row) {
    const double d = y - row;
    if (d <= 0) return 0;
    if (d >= 1) return d - 0.5;
    return d * d / 2;
}

// The area between the top edge and one band's wave, column by column, in
// device pixels: rows above `fullEnd` of a column are covered whole, rows from
// `edgeEnd` on not at all, the rows between (where the wave crosses) in part.
class BandCoverage {
public:
    BandCoverage(const AuroraBand &band, QSizeF size, double dpr, int x0, int x1) : _x0(x0) {
        // The same polygon as auroraBandPath: the wave every 6 px while x ≤ W,
        // then the corner (W, 0).
        const double w = size.width(), h = size.height();
        for (double x = 0; x <= w; x += 6) {
            _vx.push_back(x * dpr);
            _vy.push_back(
                (h * band.baseline + band.amplitude * std::sin(2 * kPi * band.frequency * x / w + band.phase)) * dpr);
        }
        _vx.push_back(w * dpr);
        _vy.push_back(0);

        const int count = std::max(0, x1 - x0);
        _fullEnd.resize(count);
        _edgeEnd.resize(count);
        _firstSegment.resize(count);
        std::size_t segment = 0;
        for (int i = 0; i < count; ++i) {
            const int x = x0 + i;
            while (segment + 1 < _vx.size() && _vx[segment + 1] <= x)
                ++segment;
            _firstSegment[i] = static_cast<int>(segment);
            double covered = 0, lowest = 0, highest = 0;
            bool any = false;
            forEachPiece(x, [&](double ya, double yb, double width) {
                covered += width;
                const double lo = std::min(ya, yb), hi = std::max(ya, yb);
                lowest = any ? std::min(lowest, lo) : lo;
                highest = any ? std::max(highest, hi) : hi;
                any = true;
            });
            // A column the polygon leaves in part (beyond W) is nowhere whole.
            const int full = any && covered >= 1.0 - 1e-9 ? std::max(0, static_cast<int>(std::floor(lowest))) : 0;
            const int edge = any ? std::max(full, static_cast<int>(std::ceil(highest))) : 0;
            _fullEnd[i] = full;
            _edgeEnd[i] = edge;
        }
    }

    int fullEnd(int x) const { return _fullEnd[x - _x0]; }
    int edgeEnd(int x) const { return _edgeEnd[x - _x0]; }
    // Per column from the first one drawn.
    const int *fullEnds() const { return _fullEnd.data(); }

    // The covered share of pixel (x, row).
    double coverage(int x, int row) const {
        if (row < fullEnd(x)) return 1.0;
        if (row >= edgeEnd(x)) return 0.0;
        double sum = 0;
        forEachPiece(x, [&](double ya, double yb, double width) {
            if (std::abs(yb - ya) < 1e-6)
                sum += std::clamp(ya - row, 0.0, 1.0) * width;
            else
                sum += width * (rampIntegral(yb, row) - rampIntegral(ya, row)) / (yb - ya);
        });
        return std::clamp(sum, 0.0, 1.0);
    }

private:
    // Calls f(y at the left end, y at the right end, width) for each straight
    // piece of the wave over the column [x, x + 1].
    template <typename F> void forEachPiece(int x, F f) const {
        const double left = x, right = x + 1.0;
        for (std::size_t k = _firstSegment[x - _x0]; k + 1 < _vx.size() && _vx[k] < right; ++k) {
            const double a = std::max(left, _vx[k]), b = std::min(right, _vx[k + 1]);
            if (b <= a) continue;
            const double span = _vx[k + 1] - _vx[k], rise = _vy[k + 1] - _vy[k];
            f(_vy[k] + rise * (a - _vx[k]) / span, _vy[k] + rise * (b - _vx[k]) / span, b - a);
        }
    }

    int _x0;
    std::vector<double> _vx, _vy;
    std::vector<int> _fullEnd, _edgeEnd, _firstSegment;
};

} // namespace

void rasterAuroraScene(QImage &image, const QRect &area, QSizeF size, const AuroraPainter &aurora, double dim) {
    const QRect target = area & image.rect();
    if (target.isEmpty() || size.isEmpty() || image.depth() != 32) return;
    const double dpr = image.devicePixelRatio();
    const int x0 = target.left(), x1 = target.right() + 1, y0 = target.top(), y1 = target.bottom() + 1;
    const TimePalette &palette = aurora.palette;
    const auto bands = auroraBands(aurora);
    const BandCoverage coverage[3] = {BandCoverage(bands[0], size, dpr, x0, x1),
                                      BandCoverage(bands[1], size, dpr, x0, x1),
                                      BandCoverage(bands[2], size, dpr, x0, x1)};

    const QColor &fill = palette.background;
    const Rgba base = over(premultiplied(fill, fill.alphaF()), Rgba{0, 0, 0, 1});
    const double h = size.height();
    const double scrimTop = palette.scrimTop * dim, scrimMiddle = palette.scrimMiddle * dim,
                 scrimBottom = palette.scrimBottom * dim;

    // Colours of each row, at the row's centre (where a gradient is sampled).
    const int rows = y1 - y0;
    std::vector<Rgba> bandColour[3];
    std::vector<Rgba> scrim(rows);
    for (auto &colours : bandColour)
        colours.resize(rows);
    for (int r = 0; r < rows; ++r) {
        const double y = (y0 + r + 0.5) / dpr;
        for (int i = 0; i < 3; ++i) {
            const double fadeEnd = h * (bands[i].baseline + 0.15);
            const double alpha = y < fadeEnd ? bands[i].opacity * (1.0 - y / fadeEnd) : 0.0;
            bandColour[i][r] = premultiplied(bands[i].color, alpha);
        }
        const double t = std::clamp(y / h, 0.0, 1.0);
        const double s = t <= 0.5 ? scrimTop + (scrimMiddle - scrimTop) * (t / 0.5)
                                  : scrimMiddle + (scrimBottom - scrimMiddle) * ((t - 0.5) / 0.5);
        scrim[r] = premultiplied(fill, s);
    }

    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    auto lineAt = [&](int row) { return reinterpret_cast<quint32 *>(bits + row * stride); };

    // Whole pixels: within a row every pixel is one of eight colours (each band
    // covering it or not), in runs that change only where a band's covered
    // rows above the column change. Those changes, gathered per row in order
    // of x, cut each row into runs filled with one colour.
    const int columns = x1 - x0;
    std::vector<int> firstEvent(rows + 1, 0);
    auto forEachChange = [&](auto f) {
        for (int i = 1; i < columns; ++i) {
            for (int b = 0; b < 3; ++b) {
                const int before = coverage[b].fullEnds()[i - 1], now = coverage[b].fullEnds()[i];
                const int from = std::max(y0, std::min(before, now)), to = std::min(y1, std::max(before, now));
                for (int row = from; row < to; ++row)
                    f(row - y0, i, b);
            }
        }
    };
    forEachChange([&](int r, int, int) { ++firstEvent[r + 1]; });
    for (int r = 0; r < rows; ++r)
        firstEvent[r + 1] += firstEvent[r];
    struct Change {
        int column;
        int band;
    };
    std::vector<Change> changes(firstEvent[rows]);
    {
        std::vector<int> next(firstEvent.begin(), firstEvent.end() - 1);
        forEachChange([&](int r, int column, int band) { changes[next[r]++] = {column, band}; });
    }
    for (int r = 0; r < rows; ++r) {
        const int row = y0 + r;
        quint32 colours[8];
        for (int mask = 0; mask < 8; ++mask) {
            Rgba c = base;
            for (int i = 0; i < 3; ++i)
                if (mask & (1 << i)) c = over(bandColour[i][r], c);
            colours[mask] = opaquePixel(over(scrim[r], c));
        }
        quint32 *line = lineAt(row) + x0;
        int mask = 0;
        for (int b = 0; b < 3; ++b)
            if (columns > 0 && row < coverage[b].fullEnds()[0]) mask |= 1 << b;
        int from = 0;
        for (int e = firstEvent[r]; e < firstEvent[r + 1]; ++e) {
            const Change &change = changes[e];
            if (change.column > from) {
                std::fill(line + from, line + change.column, colours[mask]);
                from = change.column;
            }
            mask ^= 1 << change.band;
        }
        std::fill(line + from, line + columns, colours[mask]);
    }

    // Pixels a wave edge crosses: blended with each band's exact coverage.
    for (int b = 0; b < 3; ++b) {
        for (int x = x0; x < x1; ++x) {
            const int from = std::max(y0, coverage[b].fullEnd(x)), to = std::min(y1, coverage[b].edgeEnd(x));
            for (int row = from; row < to; ++row) {
                const int r = row - y0;
                if (bandColour[b][r].a <= 0) continue;
                Rgba c = base;
                for (int i = 0; i < 3; ++i)
                    c = over(scaled(bandColour[i][r], static_cast<float>(coverage[i].coverage(x, row))), c);
                lineAt(row)[x] = opaquePixel(over(scrim[r], c));
            }
        }
    }
}

} // namespace cv::ui
