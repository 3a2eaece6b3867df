#include "ui/kit/smooth_enlarge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace cv::ui {

namespace {

// Where output pixel `i` samples the source, in 1/256 of a source pixel:
// its centre mapped back, less half a pixel (pixel centres sit at +0.5).
struct Sample {
    int first;  // source pixel at or before the point, clamped
    int second; // the next one, clamped
    int weight; // of the second, 0..256
};

std::vector<Sample> samples(int from, int count, int sourceLength, int targetLength) {
    std::vector<Sample> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = from; i < from + count; ++i) {
        const std::int64_t at =
            ((2 * std::int64_t(i) + 1) * 256 * sourceLength) / (2 * std::int64_t(targetLength)) - 128;
        const int whole = static_cast<int>(at >> 8); // floor, also below 0
        const int weight = static_cast<int>(at & 255);
        out.push_back({std::clamp(whole, 0, sourceLength - 1), std::clamp(whole + 1, 0, sourceLength - 1), weight});
    }
    return out;
}

// (x · a + y · b) / 256 for each 8-bit channel, a + b = 256: two channels at
// a time in one 32-bit word.
inline std::uint32_t interpolate(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
    std::uint32_t low = (x & 0xFF00FFu) * a + (y & 0xFF00FFu) * b;
    low = (low >> 8) & 0xFF00FFu;
    const std::uint32_t high = (((x >> 8) & 0xFF00FFu) * a + ((y >> 8) & 0xFF00FFu) * b) & 0xFF00FF00u;
    return high | low;
}

} // namespace

void enlargeSmoothly(const QImage &small, QImage &large, const QRect &area) {
    const QRect target = area & large.rect();
    if (target.isEmpty() || small.isNull()) return;
    const std::vector<Sample> xs = samples(target.left(), target.width(), small.width(), large.width());
    const std::vector<Sample> ys = samples(target.top(), target.height(), small.height(), large.height());
    // Each source row is stretched across once and kept while output rows
    // between it and the next one are blended from the two.
    const auto width = static_cast<std::size_t>(target.width());
    std::vector<std::uint32_t> upper(width), lower(width);
    int upperRow = -1, lowerRow = -1;
    auto stretch = [&xs, &small, width](int row, std::vector<std::uint32_t> &into) {
        const auto *line = reinterpret_cast<const std::uint32_t *>(small.constScanLine(row));
        for (std::size_t x = 0; x < width; ++x) {
            const Sample &s = xs[x];
            const auto w = static_cast<std::uint32_t>(s.weight);
            into[x] = interpolate(line[s.first], 256 - w, line[s.second], w);
        }
    };
    for (int y = 0; y < target.height(); ++y) {
        const Sample &s = ys[static_cast<std::size_t>(y)];
        if (s.first == lowerRow) {
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        if (s.first != upperRow) {
            stretch(s.first, upper);
            upperRow = s.first;
        }
        if (s.second != lowerRow) {
            stretch(s.second, lower);
            lowerRow = s.second;
        }
        const auto w = static_cast<std::uint32_t>(s.weight), v = 256 - w;
        auto *out = reinterpret_cast<std::uint32_t *>(large.scanLine(target.top() + y)) + target.left();
        const std::uint32_t *top = upper.data(), *bottom = lower.data();
        for (std::size_t x = 0; x < width; ++x)
            out[x] = interpolate(top[x], v, bottom[x], w);
    }
}

} // namespace cv::ui
