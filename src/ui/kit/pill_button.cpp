/*
 * Draws a pill-shaped button by hand and runs a callback when a left press is released inside it,
 * then uses that button to build a load-failure view. The size is fixed once from the label's
 * measured width, and painting relies on the same font and offsets. A press only changes the fill;
 * the release decides whether click() runs the callback.
 */
#include "ui/kit/pill_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {
const QString kCloudOffGlyph = QString(QChar(0xe2c1));
const QString kRefreshGlyph = QString(QChar(0xe5d5));
} // namespace

PillButton::PillButton(const QString &glyph, const QString &label, QColor color, std::function<void()> onTap,
                       QWidget *parent)
    : QWidget(parent), _glyph(glyph), _label(label), _color(std::move(color)), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Measures the label, so _label has to be initialised before this point. The size isn't
    // computed again later.
    setFixedSize(sizeHint());
}

QSize PillButton::sizeHint() const {
    QFont font = Fonts::text(10, QFont::Black);
    // Font and spacing must match those in paintEvent(), or the label no longer fits. An advance
    // of 41.2 gives 42 + 46 = 88 wide, and the label box there is 88 - 38 = 50, starting at 30.
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return {int(std::ceil(QFontMetricsF(font).horizontalAdvance(_label))) + 46, 34};
}

void PillButton::click() {
    if (_onTap) _onTap();
}

void PillButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1-wide outline isn't cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(withOpacity(_color, _pressed ? 0.2 : 0.1));
    painter.setPen(QPen(withOpacity(_color, 0.3), 1));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setFont(Fonts::icons(14));
    painter.setPen(_color);
    painter.drawText(QRectF(10, 0, 16, height()), Qt::AlignCenter, _glyph);
    QFont font = Fonts::text(10, QFont::Black);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    painter.setFont(font);
    painter.setPen(whiteAt(0.85));
    painter.drawText(QRectF(30, 0, width() - 38, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

void PillButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    update();
}

void PillButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    _pressed = false;
    update();
    // Letting go outside the button cancels the tap. The pressed look is already cleared by then,
    // and the callback runs last.
    if (rect().contains(event->position().toPoint())) click();
}

QWidget *buildLoadFailedView(const QColor &accent, const QString &title, const QString &note,
                             std::function<void()> onRetry) {
    // Created without a parent, so the caller has to take ownership; the texts and the button
    // belong to the box and go with it.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("loadFailedView"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 60, 24, 24);
    column->setSpacing(14);
    auto *icon = new StyledText(kCloudOffGlyph, {.font = Fonts::icons(40), .color = withOpacity(accent, 0.8)}, box);
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading =
        new StyledText(title, {.font = Fonts::text(13, QFont::Black), .color = Qt::white, .letterSpacing = 3}, box);
    heading->setObjectName(QStringLiteral("loadFailedTitle"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto *text = new StyledText(note, {.font = Fonts::text(12), .color = whiteAt(0.45)}, box);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // With an empty onRetry the button still shows, but click() does nothing.
    auto *retry = new PillButton(kRefreshGlyph, QStringLiteral("RETRY"), accent, std::move(onRetry), box);
    retry->setObjectName(QStringLiteral("retryButton"));
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

} // namespace cv::ui
