/*
 * A fixed-size back control that paints its own arc and turns a click or a key press into one
 * action. Both input paths end in _activate, which prefers the given callback and otherwise pops
 * the navigator.
 */
#include "ui/kit/app_back_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/kit/painters/form_painters.h"
#include "ui/runtime/navigator.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

AppBackButton::AppBackButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Back"));
}

void AppBackButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    paintBackArc(canvas, QSizeF(size()), {});
}

void AppBackButton::mousePressEvent(QMouseEvent *event) { _pressed = event->button() == Qt::LeftButton; }

void AppBackButton::mouseReleaseEvent(QMouseEvent *event) {
    // The exchange clears the press on any release. A click counts only if it began here and ended
    // inside with the left button, so dragging off before letting go cancels it.
    if (std::exchange(_pressed, false) && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        _activate();
}

void AppBackButton::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        _activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppBackButton::_activate() {
    if (_onTap) {
        _onTap();
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) navigator->pop();
}

} // namespace cv::ui
