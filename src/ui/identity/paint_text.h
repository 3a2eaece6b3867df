#pragma once
// Text painted straight into a control's own paint event, in the kit's font
// with letter spacing, for the controls that draw their whole face.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace cv::identity {

struct TextLook {
    double size = 12;
    int weight = 400;
    double spacing = 0;
    QColor color = Qt::white;
};

void paintText(QPainter &painter, const QRectF &rect, const QString &text, const TextLook &look,
               Qt::Alignment alignment = Qt::AlignCenter);
// Width of `text` in `look`.
double textWidth(const QString &text, const TextLook &look);

} // namespace cv::identity
