/*
 * Keeps the scroll position in the hidden horizontal bar and lets the wheel move that bar
 * directly.
 */
#include "ui/kit/sideways_scroll_area.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace cv::ui {

SidewaysScrollArea::SidewaysScrollArea(QWidget *parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidewaysScrollArea::wheelEvent(QWheelEvent *event) {
    const QPoint delta = event->angleDelta();
    // A real sideways delta wins over the vertical one. An ordinary notch of 120 moves the row by
    // 60.
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - step / 2);
    // Accepted even at either end, so a surrounding list stays still.
    event->accept();
}

} // namespace cv::ui
