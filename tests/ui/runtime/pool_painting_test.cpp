#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>
#include <optional>

#include "ui/runtime/pool_painting.h"

using namespace cv::ui;

namespace {

// Holds every worker of the global pool until released, as a burst of
// background work would.
class BusyPool {
public:
    BusyPool() : _pool(QThreadPool::globalInstance()) {
        for (int i = 0; i < _pool->maxThreadCount(); ++i)
            _pool->start([this] {
                _started.release();
                _release.acquire();
            });
        _started.acquire(_pool->maxThreadCount());
    }
    ~BusyPool() {
        _release.release(_pool->maxThreadCount());
        _pool->waitForDone();
    }

private:
    QThreadPool *_pool;
    QSemaphore _started;
    QSemaphore _release;
};

QImage drawnRed(bool poolBusy) {
    QImage image(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::optional<BusyPool> busy;
    if (poolBusy) busy.emplace();
    paintOnPool(image, [](QPainter &painter) { painter.fillRect(QRect(0, 0, 40, 40), Qt::red); });
    return image;
}

} // namespace

// The picture is drawn whether a worker is free or every one is held by
// background work; with none free it is drawn on the calling thread instead
// of the frame waiting for the work to end (this test would hang).
TEST(PoolPainting, DrawsTheWholePictureWithOrWithoutAFreeWorker) {
    for (const bool poolBusy : {false, true}) {
        const QImage image = drawnRed(poolBusy);
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red)) << poolBusy;
        EXPECT_EQ(image.pixelColor(39, 39), QColor(Qt::red)) << poolBusy;
    }
}
