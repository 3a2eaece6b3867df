#include "ui/kit/painters/background_raster.h"

#include <algorithm>
#include <array>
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

int channel(float v) { return static_cast<int>(std::clamp(std::lround(v * 255.0f), 0L, 255L)); }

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
    // Works out the columns x0 to x1 of `band`, reusing the buffers of the
    // last time.
    void reset(const AuroraBand &band, QSizeF size, double dpr, int x0, int x1) {
        _x0 = x0;
        // The same polygon as auroraBandPath: the wave every 6 px while x ≤ W
        // and at W, then the corner (W, 0).
        const double w = size.width(), h = size.height();
        auto &vx = _vx, &vy = _vy;
        vx.clear();
        vy.clear();
        _pieces.clear();
        auto addWavePoint = [&](double x) {
            vx.push_back(x * dpr);
            vy.push_back(
                (h * band.baseline + band.amplitude * std::sin(2 * kPi * band.frequency * x / w + band.phase)) * dpr);
        };
        double x = 0;
        for (; x <= w; x += 6)
            addWavePoint(x);
        if (x - 6 < w) addWavePoint(w);
        vx.push_back(w * dpr);
        vy.push_back(0);

        const int count = std::max(0, x1 - x0);
        _fullEnd.resize(count);
        _edgeEnd.resize(count);
        _firstPiece.resize(count + 1);
        _pieces.reserve(count + vx.size());
        std::size_t k = 0;
        for (int i = 0; i < count; ++i) {
            // The straight pieces of the wave over the column [x, x + 1].
            const double left = x0 + i, right = left + 1.0;
            while (k + 1 < vx.size() && vx[k + 1] <= left)
                ++k;
            _firstPiece[i] = static_cast<int>(_pieces.size());
            double covered = 0, lowest = 0, highest = 0;
            for (std::size_t j = k; j + 1 < vx.size() && vx[j] < right; ++j) {
                const double a = std::max(left, vx[j]), b = std::min(right, vx[j + 1]);
                if (b <= a) continue;
                const double slope = (vy[j + 1] - vy[j]) / (vx[j + 1] - vx[j]);
                const double ya = vy[j] + slope * (a - vx[j]), yb = vy[j] + slope * (b - vx[j]);
                const bool flat = std::abs(yb - ya) < 1e-6;
                _pieces.push_back({ya, yb, b - a, flat ? 0.0 : (b - a) / (yb - ya), flat});
                lowest = covered > 0 ? std::min({lowest, ya, yb}) : std::min(ya, yb);
                highest = covered > 0 ? std::max({highest, ya, yb}) : std::max(ya, yb);
                covered += b - a;
            }
            // A column the polygon leaves in part (beyond W) is nowhere whole.
            const int full = covered >= 1.0 - 1e-9 ? std::max(0, static_cast<int>(std::floor(lowest))) : 0;
            _fullEnd[i] = full;
            _edgeEnd[i] = covered > 0 ? std::max(full, static_cast<int>(std::ceil(highest))) : 0;
        }
        _firstPiece[count] = static_cast<int>(_pieces.size());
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
        for (int p = _firstPiece[x - _x0]; p < _firstPiece[x - _x0 + 1]; ++p) {
            const Piece &piece = _pieces[p];
            sum += piece.flat ? std::clamp(piece.ya - row, 0.0, 1.0) * piece.width
                              : piece.scale * (rampIntegral(piece.yb, row) - rampIntegral(piece.ya, row));
        }
        return std::clamp(sum, 0.0, 1.0);
    }

private:
    // A straight piece of the wave inside one column: heights at its ends,
    // its width, and width / rise (the integral's scale) unless it is flat.
    struct Piece {
        double ya, yb, width, scale;
        bool flat;
    };

    int _x0 = 0;
    std::vector<double> _vx, _vy;
    std::vector<int> _fullEnd, _edgeEnd, _firstPiece;
    std::vector<Piece> _pieces;
};

struct Change {
    int column;
    int band;
};

// Buffers of the last call, kept so that a redraw at every step allocates
// nothing (the cache is drawn on the UI thread; each thread has its own).
struct Workspace {
    BandCoverage coverage[3];
    std::vector<Rgba> bandColour[3];
    std::vector<Rgba> scrim;
    std::vector<std::array<Rgba, 8>> rowColours;
    std::vector<int> firstChange, nextChange;
    std::vector<Change> changes;
};

Workspace &workspace() {
    thread_local Workspace buffers;
    return buffers;
}

} // namespace

void rasterAuroraScene(QImage &image, const QRect &area, QSizeF size, const AuroraPainter &aurora, double dim) {
    const QRect target = area & image.rect();
    if (target.isEmpty() || size.isEmpty() || image.depth() != 32) return;
    const double dpr = image.devicePixelRatio();
    const int x0 = target.left(), x1 = target.right() + 1, y0 = target.top(), y1 = target.bottom() + 1;
    const TimePalette &palette = aurora.palette;
    const auto bands = auroraBands(aurora);
    Workspace &work = workspace();
    const BandCoverage *const coverage = work.coverage;
    for (int i = 0; i < 3; ++i)
        work.coverage[i].reset(bands[i], size, dpr, x0, x1);

    const QColor &fill = palette.background;
    const Rgba base = over(premultiplied(fill, fill.alphaF()), Rgba{0, 0, 0, 1});
    const double h = size.height();
    const double scrimTop = palette.scrimTop * dim, scrimMiddle = palette.scrimMiddle * dim,
                 scrimBottom = palette.scrimBottom * dim;

    // Colours of each row, at the row's centre (where a gradient is sampled).
    const int rows = y1 - y0;
    auto &bandColour = work.bandColour;
    auto &scrim = work.scrim;
    scrim.resize(rows);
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
    auto &firstEvent = work.firstChange;
    firstEvent.assign(rows + 1, 0);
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
    auto &changes = work.changes;
    changes.resize(firstEvent[rows]);
    auto &next = work.nextChange;
    next.assign(firstEvent.begin(), firstEvent.end() - 1);
    forEachChange([&](int r, int column, int band) { changes[next[r]++] = {column, band}; });
    // The eight colours of each row.
    auto &rowColours = work.rowColours;
    rowColours.resize(rows);
    for (int r = 0; r < rows; ++r) {
        for (int mask = 0; mask < 8; ++mask) {
            Rgba c = base;
            for (int i = 0; i < 3; ++i)
                if (mask & (1 << i)) c = over(bandColour[i][r], c);
            rowColours[r][mask] = over(scrim[r], c);
        }
    }
    for (int r = 0; r < rows; ++r) {
        const int row = y0 + r;
        quint32 colours[8];
        for (int mask = 0; mask < 8; ++mask)
            colours[mask] = opaquePixel(rowColours[r][mask]);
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

    // Pixels a wave edge crosses. Laying a band at coverage c is linear in c,
    // so such a pixel is the blend of the row's colours with and without each
    // band it is partly under, weighted by the coverages.
    for (int b = 0; b < 3; ++b) {
        for (int x = x0; x < x1; ++x) {
            const int from = std::max(y0, coverage[b].fullEnd(x)), to = std::min(y1, coverage[b].edgeEnd(x));
            for (int row = from; row < to; ++row) {
                const int r = row - y0;
                if (bandColour[b][r].a <= 0) continue;
                int whole = 0, partial = 0;
                float share[3];
                bool done = false;
                for (int i = 0; i < 3; ++i) {
                    if (row < coverage[i].fullEnd(x)) {
                        whole |= 1 << i;
                    } else if (row < coverage[i].edgeEnd(x) && bandColour[i][r].a > 0) {
                        // Blended already, as a partly covering band before this one.
                        if (i < b) done = true;
                        partial |= 1 << i;
                        share[i] = static_cast<float>(coverage[i].coverage(x, row));
                    }
                }
                if (done) continue;
                Rgba c;
                for (int mask = partial;; mask = (mask - 1) & partial) {
                    float weight = 1;
                    for (int i = 0; i < 3; ++i)
                        if (partial & (1 << i)) weight *= mask & (1 << i) ? share[i] : 1 - share[i];
                    const Rgba &colour = rowColours[r][whole | mask];
                    c = {c.r + colour.r * weight, c.g + colour.g * weight, c.b + colour.b * weight,
                         c.a + colour.a * weight};
                    if (mask == 0) break;
                }
                lineAt(row)[x] = opaquePixel(c);
            }
        }
    }
}

} // namespace cv::ui
