#include "runner/plugins/close_request_filter.h"

#include <QCloseEvent>
#include <QTimer>

namespace cv::runner {

bool CloseRequestFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Close || !preventClose || bypass) return QObject::eventFilter(watched, event);
    event->ignore();
    // Reported after the event is done: the handler may hide, close or
    // destroy the window, which must not happen inside its close handling.
    if (handler) QTimer::singleShot(0, this, [report = handler] { report(); });
    return true;
}

} // namespace cv::runner
