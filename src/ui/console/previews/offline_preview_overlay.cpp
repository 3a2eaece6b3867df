/*
 * Keeps a widget in step with the preview service's flag: a change signal runs _sync, which builds
 * the page when the flag goes on and deletes it when it goes off. A tap asks the service to hide
 * instead of hiding the widget itself, so the service stays the one source of that state.
 */
#include "ui/console/previews/offline_preview_overlay.h"

#include <QMouseEvent>

namespace cv::console {

OfflinePreviewOverlay::OfflinePreviewOverlay(ViewBuilder buildView, debug::OfflinePreviewService &service,
                                             QWidget *parent)
    : QWidget(parent), _buildView(std::move(buildView)), _service(service) {
    connect(&_service, &debug::OfflinePreviewService::shownChanged, this, [this] { _sync(); });
    _sync();
}

void OfflinePreviewOverlay::_sync() {
    const bool shown = _service.shown();
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    if (!shown) {
        // The QPointer turns null on delete, so the next showing builds a fresh page.
        delete _view.data();
        QWidget::setVisible(false);
        return;
    }
    // Not yet laid over a page: shown when it is.
    if (parentWidget()) QWidget::setVisible(true);
    if (_view || !_buildView) return;
    _view = _buildView(this);
    if (!_view) return;
    // Taps land on the overlay itself, whatever the page's own controls are.
    _view->setAttribute(Qt::WA_TransparentForMouseEvents);
    _view->setGeometry(rect());
    _view->show();
}

void OfflinePreviewOverlay::setVisible(bool visible) { QWidget::setVisible(visible && _service.shown()); }

void OfflinePreviewOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

void OfflinePreviewOverlay::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    // A press dragged off the overlay before release leaves the preview on.
    if (rect().contains(event->position().toPoint())) _service.hide();
}

void OfflinePreviewOverlay::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_view) _view->setGeometry(rect());
}

} // namespace cv::console
