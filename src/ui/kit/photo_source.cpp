#include "ui/kit/photo_source.h"

#include <QImageReader>

#include "util/async.h"

namespace cv::ui {

namespace {
// Tiles are about 100 × 124; decoding a camera photo at full size would
// only cost memory.
constexpr QSize kMaxDecoded(400, 496);

QImage readScaled(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > kMaxDecoded.width() || full.height() > kMaxDecoded.height())) {
        // Scaled to cover the box, so the tile's cover fit keeps its sharpness.
        reader.setScaledSize(full.scaled(kMaxDecoded, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}
} // namespace

QCoro::Task<QImage> PhotoSource::loadFile(QString path) { co_return co_await runInBackground(readScaled, path); }

} // namespace cv::ui
