#include "ui/chatkit/widgets/bubble_shadow.h"

#include <QHashFunctions>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {

// How much of one axis can go: whole logical pixels that are whole device
// pixels too (the rest keeps its place on the pixel grid), leaving the
// corners, the blur's reach on both sides and a straight middle.
int removableSpan(double length, double radius, double reach, qreal dpr) {
    const double keep = 2 * (radius + reach) + 4;
    for (int span = int(std::floor(length - keep)); span > 0; --span) {
        const double device = span * dpr;
        if (std::abs(device - std::round(device)) < 1e-6) return span;
    }
    return 0;
}

// The device column (or row) of the small picture that stands for the removed middle.
int middleLine(double boxStart, double smallLength, qreal dpr) {
    return int(std::floor((boxStart + smallLength / 2) * dpr));
}

// `small` widened by `columns` device columns and heightened by `rows`, both
// repeats of its column `atColumn` and row `atRow`.
QImage stretched(const QImage &small, int columns, int atColumn, int rows, int atRow) {
    QImage out(small.width() + columns, small.height() + rows, small.format());
    out.setDevicePixelRatio(small.devicePixelRatio());
    const int left = atColumn;
    const int right = small.width() - atColumn - 1;
    for (int y = 0; y < out.height(); ++y) {
        const int from = y < atRow ? y : (y <= atRow + rows ? atRow : y - rows);
        const auto *source = reinterpret_cast<const quint32 *>(small.constScanLine(from));
        auto *target = reinterpret_cast<quint32 *>(out.scanLine(y));
        std::memcpy(target, source, size_t(left) * 4);
        std::fill(target + left, target + left + columns + 1, source[atColumn]);
        std::memcpy(target + left + columns + 1, source + atColumn + 1, size_t(right) * 4);
    }
    return out;
}

} // namespace

size_t qHash(const ShadowPicture &key, size_t seed) noexcept {
    return qHashMulti(seed, key.pictureSize.width(), key.pictureSize.height(), key.box.x(), key.box.y(),
                      key.box.width(), key.box.height(), key.radius, key.shadow.color.rgba64().toArgb32(),
                      key.shadow.blurRadius, key.shadow.spread, key.shadow.offset.x(), key.shadow.offset.y(), key.dpr);
}

QImage drawShadowPicture(const ShadowPicture &picture) {
    QImage image((picture.pictureSize * picture.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(picture.dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterCanvas(painter).drawBoxShadow(picture.box, picture.radius, picture.shadow);
    return image;
}

BubbleShadowCache::BubbleShadowCache(qsizetype maxCost) : _small(maxCost) {}

BubbleShadowCache &BubbleShadowCache::shared() {
    static BubbleShadowCache cache;
    return cache;
}

QImage BubbleShadowCache::picture(const ShadowPicture &picture) {
    const QSizeF full = picture.pictureSize;
    // What the blur and the spread add around the box, with the corners.
    const double reach = std::ceil(3.0 * blurSigmaFromRadius(picture.shadow.blurRadius)) + 2 +
                         std::abs(picture.shadow.spread) +
                         std::max(std::abs(picture.shadow.offset.x()), std::abs(picture.shadow.offset.y()));
    const double corner = std::max(0.0, picture.radius + picture.shadow.spread);
    const int dropX = removableSpan(picture.box.width(), corner, reach, picture.dpr);
    const int dropY = removableSpan(picture.box.height(), corner, reach, picture.dpr);
    ShadowPicture small = picture;
    small.pictureSize = QSizeF(full.width() - dropX, full.height() - dropY);
    small.box.setSize(QSizeF(picture.box.width() - dropX, picture.box.height() - dropY));
    // A picture whose device size is not the small one's plus whole columns is drawn as it is.
    const QSize fullDevice = (full * picture.dpr).toSize();
    const QSize smallDevice = (small.pictureSize * picture.dpr).toSize();
    const int columns = fullDevice.width() - smallDevice.width();
    const int rows = fullDevice.height() - smallDevice.height();
    if (std::abs(columns - dropX * picture.dpr) > 1e-6 || std::abs(rows - dropY * picture.dpr) > 1e-6) small = picture;

    QImage blurred;
    if (const QImage *kept = _small.object(small)) {
        blurred = *kept;
    } else {
        ++_blurs;
        blurred = drawShadowPicture(small);
        // One bigger than the whole cache is used once and let go.
        _small.insert(small, new QImage(blurred), blurred.sizeInBytes());
    }
    if (small == picture) return blurred;
    const int atColumn = middleLine(small.box.left(), small.box.width(), picture.dpr);
    const int atRow = middleLine(small.box.top(), small.box.height(), picture.dpr);
    return stretched(blurred, int(std::lround(dropX * picture.dpr)), atColumn, int(std::lround(dropY * picture.dpr)),
                     atRow);
}

void BubbleShadowCache::clear() { _small.clear(); }

} // namespace cv::ui
