#pragma once
// The rings around the send buttons and the delivery ticks of own messages.

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct SendButtonOrbitPainter {
    double value = 0;
    QColor color = Qt::white;
    bool active = false;
    bool operator==(const SendButtonOrbitPainter &) const = default;
};
void paintSendButtonOrbit(Canvas &canvas, QSizeF size, const SendButtonOrbitPainter &params);

struct ReadStatusPainter {
    bool isRead = false;
    QColor color = Qt::white;
    bool operator==(const ReadStatusPainter &) const = default;
};
void paintReadStatus(Canvas &canvas, QSizeF size, const ReadStatusPainter &params);

} // namespace cv::ui
