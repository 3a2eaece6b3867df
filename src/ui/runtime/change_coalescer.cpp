/*
 * Merges repeated requests into one queued call of the sync.
 */
#include "ui/runtime/change_coalescer.h"

#include <QMetaObject>

namespace cv::ui {

void ChangeCoalescer::request() {
    if (_pending) return;
    _pending = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void ChangeCoalescer::flush() {
    if (!_pending) return;
    // Cleared first, so a request made during the sync queues another.
    _pending = false;
    _sync();
}

} // namespace cv::ui
