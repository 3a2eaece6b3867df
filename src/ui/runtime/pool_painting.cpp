#include "ui/runtime/pool_painting.h"

#include <QSemaphore>
#include <QThreadPool>

namespace cv::ui {

void paintOnPool(QImage &image, const std::function<void(QPainter &)> &draw) {
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto drawHere = [&image, &draw] {
        QPainter painter(&image);
        draw(painter);
    };
    if (pool->contains(QThread::currentThread())) return drawHere();
    QSemaphore done;
    // Only a thread that is free now: background work (photo conversion,
    // decryption) may hold every worker for a while, and the frame must not
    // wait for it.
    if (!pool->tryStart([&drawHere, &done] {
            drawHere();
            done.release();
        }))
        return drawHere();
    done.acquire();
}

} // namespace cv::ui
