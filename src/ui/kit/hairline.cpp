/*
 * Fills a thin antialiased rectangle, either on a caller's painter, whose state is restored
 * afterwards, or as a widget one pixel high.
 */
#include "ui/kit/hairline.h"

#include <algorithm>

namespace cv::ui {

void paintHairline(QPainter &painter, const QRectF &line, const QColor &color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRect(line);
    painter.restore();
}

// The thickness is clamped because the widget is only 1 high.
Hairline::Hairline(const QColor &color, double thickness, int inset, QWidget *parent)
    : QWidget(parent), _color(color), _thickness(std::clamp(thickness, 0.0, 1.0)), _inset(inset) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A thickness of 0.5 covers y 0.5 to 1. When the insets use up the whole width, the line is zero
// wide, not negative.
QRectF Hairline::lineRect() const {
    return QRectF(_inset, height() - _thickness, std::max(0, width() - 2 * _inset), _thickness);
}

void Hairline::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintHairline(painter, lineRect(), _color);
}

} // namespace cv::ui
