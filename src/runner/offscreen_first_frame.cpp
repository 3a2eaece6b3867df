/*
 * An event filter on the view starts a timer, whose slot paints the view into a temporary image
 * or, once the window is visible, removes the filter.
 */
#include "runner/offscreen_first_frame.h"

#include <QEvent>
#include <QImage>

#include "runner/main_window.h"

namespace cv::runner {

OffscreenFirstFrame::OffscreenFirstFrame(MainWindow *window) : QObject(window), _window(window) {
    _pending.setSingleShot(true);
    // Fires once control returns to the event loop; restarting a pending timer still gives one
    // render.
    _pending.setInterval(0);
    connect(&_pending, &QTimer::timeout, this, &OffscreenFirstFrame::_render);
    _window->view()->installEventFilter(this);
}

bool OffscreenFirstFrame::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::LayoutRequest:
        _pending.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OffscreenFirstFrame::_render() {
    if (!_window) return;
    QWidget *view = _window->view();
    if (_window->isVisible()) {
        view->removeEventFilter(this);
        return;
    }
    const qreal ratio = _window->devicePixelRatioF();
    // Sized in device pixels: 1280x720 at ratio 1.5 gives 1920x1080.
    QImage frame(view->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    view->render(&frame);
}

} // namespace cv::runner
