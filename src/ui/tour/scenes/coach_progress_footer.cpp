/*
 * Lays out the coach bubble's bottom row and paints its step dots. The factory decides whether a
 * row is needed at all, and the constructor then puts the dots at the left and the hint at the
 * right. The dots take their widths and colours from one animated position, so a repaint shows the
 * slide wherever it stands.
 */
#include "ui/tour/scenes/coach_progress_footer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/runtime/curves.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

namespace {

const QString kChevronRight = QString(QChar(0xe5cc));

} // namespace

StepDots::StepDots(int count, int fromIndex, int index, QColor color, QWidget *parent)
    : QWidget(parent), _count(std::max(0, count)), _index(index), _color(std::move(color)),
      _position(280, curves::easeOut(), this) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The jump sets where the slide starts, so that the target set next is reached from the
    // previous step.
    _position.jumpTo(fromIndex);
    _position.setTarget(index);
    connect(&_position, &AnimatedValue::valueChanged, this, [this] { update(); });
    setFixedSize(sizeHint());
}

// A dot's share of the long shape: 1 with the position on it, 0 from a full step away. At position
// 1.25, dot 1 gets 0.75 and dot 2 gets 0.25, making them 15 and 9 wide.
double StepDots::_activeness(int i) const { return std::max(0.0, 1.0 - std::abs(i - _position.value())); }

double StepDots::dotWidth(int i) const { return lerp(kDot, kCurrentWidth, _activeness(i)); }

QSize StepDots::sizeHint() const {
    if (_count == 0) return QSize(0, static_cast<int>(kDot));
    // Between the first and last dot the shares add up to 1, so the row's width holds during a
    // slide. Three dots take 18 + 12 + 18 = 48, which includes a gap after the last.
    return QSize(static_cast<int>(std::ceil(kCurrentWidth + (_count - 1) * kDot + _count * kGap)),
                 static_cast<int>(kDot));
}

void StepDots::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double y = (height() - kDot) / 2;
    double x = 0;
    for (int i = 0; i < _count; ++i) {
        const double a = _activeness(i);
        const double w = dotWidth(i);
        painter.setBrush(lerpColor(withOpacity(_color, 0.28), withOpacity(_color, 1.0), a));
        painter.drawRoundedRect(QRectF(x, y, w, kDot), 3, 3);
        x += w + kGap;
    }
}

CoachProgressFooter *CoachProgressFooter::create(int count, int previousIndex, int index, bool hint, QColor color) {
    if (count <= 1 && !hint) return nullptr;
    return new CoachProgressFooter(count, previousIndex, index, hint, std::move(color));
}

CoachProgressFooter::CoachProgressFooter(int count, int previousIndex, int index, bool hint, QColor color)
    : _hint(hint) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (count >= 2) {
        _dots = new StepDots(count, previousIndex, index, color, this);
        row->addWidget(_dots, 0, Qt::AlignVCenter);
    }
    // Outside the condition, so the hint stays at the right even without dots.
    row->addStretch(1);
    if (hint) {
        auto *label = new StyledText(
            kHint,
            TextStyle{.font = Fonts::text(12.5, QFont::Bold), .color = color, .letterSpacing = 0.3, .lineHeight = 0},
            this);
        row->addWidget(label, 0, Qt::AlignVCenter);
        row->addSpacing(2);
        auto *chevron = new StyledText(
            kChevronRight, TextStyle{.font = Fonts::icons(16), .color = color, .letterSpacing = 0, .lineHeight = 0},
            this);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    }
}

} // namespace cv::ui
