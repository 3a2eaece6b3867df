/*
 * Maps a marked control's box into a view by way of their shared window, since neither need be the
 * other's ancestor.
 */
#include "ui/tour/scenes/anchor_key.h"

namespace cv::ui {

std::optional<QRectF> anchorRectIn(const AnchorKey &key, const QWidget *view) {
    if (!key || !view) return std::nullopt;
    QWidget *control = key->widget.data();
    if (!control || !control->isVisible() || control->window() != view->window()) return std::nullopt;
    // A box of 0 by 20 still passes.
    if (control->width() <= 0 && control->height() <= 0) return std::nullopt;
    const QPoint topLeft = control->mapTo(view->window(), QPoint(0, 0)) - view->mapTo(view->window(), QPoint(0, 0));
    return QRectF(QPointF(topLeft), QSizeF(control->size()));
}

} // namespace cv::ui
