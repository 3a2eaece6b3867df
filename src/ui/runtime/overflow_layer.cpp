/*
 * Keeps a painted sibling widget in step with its owner. The constructor, setReach and the event
 * filter all lead to _follow, which derives parent, geometry, visibility and stacking afresh from
 * the owner. Painting then hands the callback the owner's box, shifted by the reach.
 */
#include "ui/runtime/overflow_layer.h"

#include <QEvent>
#include <QPainter>

namespace cv::ui {

OverflowLayer::OverflowLayer(QWidget *owner, QMargins reach, PaintFn paint)
    : QWidget(owner->parentWidget()), _owner(owner), _reach(reach), _paint(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    owner->installEventFilter(this);
    // Parent ownership would not do this: the layer is a child of the owner's parent, not of the
    // owner.
    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    _follow();
}

void OverflowLayer::setReach(QMargins reach) {
    _reach = reach;
    _follow();
    update();
}

void OverflowLayer::_follow() {
    if (!_owner || !_owner->parentWidget()) {
        hide();
        return;
    }
    if (parentWidget() != _owner->parentWidget()) setParent(_owner->parentWidget());
    setGeometry(_owner->geometry().marginsAdded(_reach));
    // Must come after setParent, which hides a widget. isVisibleTo answers even while the parent
    // itself is not shown yet.
    setVisible(_owner->isVisibleTo(parentWidget()));
    stackUnder(_owner);
}

bool OverflowLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _owner) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange:
            _follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverflowLayer::paintEvent(QPaintEvent *) {
    if (!_owner || !_paint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A reach of 10 on each side of a 100x40 owner gives a 120x60 layer and the box (10, 10, 100,
    // 40).
    _paint(painter, QRectF(_reach.left(), _reach.top(), _owner->width(), _owner->height()));
}

} // namespace cv::ui
