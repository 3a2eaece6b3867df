/*
 * Draws a flat icon button whose look follows one hover value, and runs its own delayed tooltip.
 * Entering starts the hover animation and a clock timer; leaving reverses the one and cancels the
 * other. The timer id and the shown flag tell _cancelTooltip what there is to undo.
 */
#include "ui/console/screen/console_header_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::console {

ConsoleHeaderButton::ConsoleHeaderButton(const QString &icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), _icon(icon) {
    setFixedSize(kSize, kSize);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setAttribute(Qt::WA_Hover);
    connect(&_hover, &ui::AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

void ConsoleHeaderButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = _hover.value();
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 6, 6);
    // Halfway through the hover, t = 0.5 gives a background of 5 % white.
    painter.fillPath(square, ui::whiteAt(0.1 * t));
    painter.setFont(ui::Fonts::icons(14));
    painter.setPen(ui::lerpColor(ui::whiteAt(0.5), Qt::white, t));
    painter.drawText(rect(), Qt::AlignCenter, _icon);
}

ConsoleHeaderButton::~ConsoleHeaderButton() { _cancelTooltip(); }

bool ConsoleHeaderButton::event(QEvent *event) {
    // Qt's own tooltip comes on its own delay; ours follows the clock.
    if (event->type() == QEvent::ToolTip) return true;
    return QAbstractButton::event(event);
}

void ConsoleHeaderButton::enterEvent(QEnterEvent *) {
    _hover.forward();
    // Drops a timer still pending from an earlier enter, so at most one is running.
    _cancelTooltip();
    _tooltipTimer = Clock::instance().schedule(
        kTooltipDelayMs,
        [this] {
            // The timer has fired, so its id must not be cancelled later.
            _tooltipTimer = 0;
            _tooltipShown = true;
            QToolTip::showText(mapToGlobal(QPoint(0, height() + 4)), toolTip(), this);
        },
        this);
}

void ConsoleHeaderButton::leaveEvent(QEvent *) {
    _hover.reverse();
    _cancelTooltip();
}

void ConsoleHeaderButton::_cancelTooltip() {
    if (_tooltipTimer) Clock::instance().cancel(_tooltipTimer);
    _tooltipTimer = 0;
    // Qt has one tooltip for the whole application: hide it only if this button put it up.
    if (_tooltipShown) QToolTip::hideText();
    _tooltipShown = false;
}

} // namespace cv::console
