/*
 * Draws and runs a pill-shaped button that pins itself to an upper corner of its parent. The
 * constructor sizes it from the measured label and listens for the parent's resizes; a resize,
 * like a change of side, ends in _place(). Mouse events flip the pressed and hovered flags and ask
 * for a repaint, and paintEvent() turns those flags into shades of white. The tap callback runs on
 * release, not on press.
 */
#include "ui/tour/scenes/mascot_skip_button.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {

constexpr double kHeight = 32;
constexpr double kPadLeft = 14;
constexpr double kPadRight = 10;
constexpr double kGap = 4;
constexpr double kIconSize = 15;
const QString kLabel = QStringLiteral("SKIP");

QFont labelFont() { return Fonts::text(11.5, QFont::ExtraBold, 1.6); }

} // namespace

MascotSkipButton::MascotSkipButton(std::function<void()> onTap, bool onLeft, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _onLeft(onLeft) {
    Fonts::ensureLoaded();
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(kLabel);
    resize(sizeHint());
    if (parent) parent->installEventFilter(this);
    _place();
}

QSize MascotSkipButton::sizeHint() const {
    // paintEvent() lays out label and icon from the same font and constants, so both must change
    // together. Rounding up keeps a fractional label width from cutting into the right padding.
    const double label = QFontMetricsF(labelFont()).horizontalAdvance(kLabel);
    return QSize(static_cast<int>(std::ceil(kPadLeft + label + kGap + kIconSize + kPadRight)),
                 static_cast<int>(kHeight));
}

void MascotSkipButton::setOnLeft(bool onLeft) {
    if (onLeft == _onLeft) return;
    _onLeft = onLeft;
    _place();
}

void MascotSkipButton::_place() {
    QWidget *host = parentWidget();
    if (!host) return;
    // On the right, a 90 px pill in a 400 px parent lands at x = 400 - 16 - 90 = 294. This needs
    // the final width, so the constructor resizes before placing.
    const int x = _onLeft ? kSide : host->width() - kSide - width();
    move(x, kTop);
    raise();
}

bool MascotSkipButton::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    // The event is only observed here; the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void MascotSkipButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px outline falls inside the widget instead of being
    // half cut off.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double fill = _pressed ? 0.16 : (_hovered ? 0.12 : 0.08);
    painter.setPen(QPen(whiteAt(0.14), 1));
    painter.setBrush(whiteAt(fill));
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QColor ink = whiteAt(_hovered ? 0.85 : 0.62);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(ink);
    const double label = QFontMetricsF(font).horizontalAdvance(kLabel);
    painter.drawText(QRectF(kPadLeft, 0, label + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, kLabel);
    painter.setFont(Fonts::icons(kIconSize));
    painter.drawText(QRectF(kPadLeft + label + kGap, 0, kIconSize, height()), Qt::AlignCenter, icons::close);
}

void MascotSkipButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
    event->accept();
}

void MascotSkipButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    event->accept();
    // Qt sends the release here even when the pointer has left, so dragging off the pill cancels
    // the tap. The callback comes last, after the flag is reset, and no member is read once it
    // returns.
    if (wasPressed && rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void MascotSkipButton::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void MascotSkipButton::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

} // namespace cv::ui
