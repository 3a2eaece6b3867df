#pragma once
// The soft shadow under a chat bubble. Blurring it was the costly part of a
// bubble's first paint (a frame of a freshly opened chat could take 20 ms),
// and most of a wide or tall shadow is one column or row repeated. So the
// shadow is blurred at the smallest size that still holds its corners, kept
// per size in a bounded cache (bubbles of one height share it), and stretched
// to the bubble's size: the pixels are those of a shadow blurred at full size.

#include <QCache>
#include <QImage>
#include <QRectF>
#include <QSizeF>

#include "ui/runtime/geometry.h"

namespace cv::ui {

// A shadow picture: `box`'s shadow inside a transparent picture of
// `pictureSize` (logical pixels) at `dpr`.
struct ShadowPicture {
    QSizeF pictureSize;
    QRectF box;
    double radius = 0;
    BoxShadow shadow;
    qreal dpr = 1;
    bool operator==(const ShadowPicture &) const = default;
};

size_t qHash(const ShadowPicture &key, size_t seed = 0) noexcept;

// The picture drawn the plain way, blurred at full size (the reference).
QImage drawShadowPicture(const ShadowPicture &picture);

class BubbleShadowCache {
public:
    // Costs are bytes of the kept (small) pictures.
    static constexpr qsizetype kDefaultMaxCost = 4 * 1024 * 1024;

    explicit BubbleShadowCache(qsizetype maxCost = kDefaultMaxCost);

    // The one the bubbles use (UI thread).
    static BubbleShadowCache &shared();

    // The picture at its full device size, from a kept small one when there is one.
    QImage picture(const ShadowPicture &picture);
    void clear();

    qsizetype count() const { return _small.count(); }
    qsizetype totalCost() const { return _small.totalCost(); }
    qsizetype maxCost() const { return _small.maxCost(); }
    // How many small pictures were blurred (tests watch the cache with it).
    int blurCount() const { return _blurs; }

private:
    QCache<ShadowPicture, QImage> _small;
    int _blurs = 0;
};

} // namespace cv::ui
