/*
 * Lays out a title and an optional hint from the left, and paints a thin line across the space
 * that remains. The line has no widget of its own: its place is worked out from the last label's
 * geometry at each paint, so it follows the layout.
 */
#include "ui/kit/section_label.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

namespace {
constexpr int kHintGap = 8;
constexpr int kLineGap = 14;
} // namespace

SectionLabel::SectionLabel(const QString &title, const QString &hint, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _title = new StyledText(
        title, TextStyle{.font = Fonts::text(10, QFont::Black), .color = whiteAt(0.5), .letterSpacing = 3});
    // Fixed, so that spare width goes to the stretch and the label's right edge is where the
    // line's gap begins.
    _title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(_title);
    if (!hint.isEmpty()) {
        row->addSpacing(kHintGap);
        _hint = new StyledText(hint, TextStyle{.font = Fonts::text(10, QFont::Bold), .color = whiteAt(0.35)});
        _hint->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(_hint);
    }
    // The hairline is painted in the room the stretch leaves.
    row->addSpacing(kLineGap);
    row->addStretch(1);
}

QRectF SectionLabel::hairlineRect() const {
    const QWidget *last = _hint ? _hint : _title;
    // QRect::right() is the last pixel inside, hence the + 1. A title 60 wide at x = 0 puts the
    // line at 59 + 1 + 14 = 74; a row too narrow for it gets width 0.
    const double left = last->geometry().right() + 1 + kLineGap;
    return QRectF(left, height() / 2.0 - 0.25, std::max(0.0, width() - left), 0.5);
}

void SectionLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QPainterCanvas canvas(painter);
    canvas.drawRect(hairlineRect(), Paint::fill(whiteAt(0.14)));
}

} // namespace cv::ui
