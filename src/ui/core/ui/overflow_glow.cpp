/*
 * Creates the glow's layer once the owner has a parent, trying in the constructor and again,
 * through an event filter, at each parent change.
 */
#include "ui/core/ui/overflow_glow.h"

#include <QEvent>
#include <cmath>

namespace cv::ui {

OverflowGlow::OverflowGlow(QWidget *owner, QMargins reach, OverflowLayer::PaintFn paint)
    : QObject(owner), _owner(owner), _reach(reach), _paint(std::move(paint)) {
    owner->installEventFilter(this);
    _attach();
}

void OverflowGlow::_attach() {
    // _layer is a QPointer, so after the layer's destruction the next parent change builds a new
    // one.
    if (_layer || !_owner->parentWidget()) return;
    _layer = new OverflowLayer(_owner, _reach, _paint);
}

void OverflowGlow::refresh() {
    if (_layer) _layer->refresh();
}

bool OverflowGlow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _owner && event->type() == QEvent::ParentChange) _attach();
    return QObject::eventFilter(watched, event);
}

QMargins shadowReach(const BoxShadow &shadow) {
    const QMarginsF extent = shadowExtent(shadow);
    // Rounded up so the shadow's rim is not cut: 10.2 becomes 11.
    return QMargins(static_cast<int>(std::ceil(extent.left())), static_cast<int>(std::ceil(extent.top())),
                    static_cast<int>(std::ceil(extent.right())), static_cast<int>(std::ceil(extent.bottom())));
}

} // namespace cv::ui
