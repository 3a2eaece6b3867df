#pragma once
// The rings around the send buttons and the delivery ticks of own messages.

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct SendButtonOrbitParams {
    double value = 0;
    QColor color = Qt::white;
    bool active = false;
    bool operator==(const SendButtonOrbitParams &) const = default;
};
void paintSendButtonOrbit(Canvas &canvas, QSizeF size, const SendButtonOrbitParams &params);

struct ReadStatusParams {
    bool isRead = false;
    QColor color = Qt::white;
    bool operator==(const ReadStatusParams &) const = default;
};
void paintReadStatus(Canvas &canvas, QSizeF size, const ReadStatusParams &params);

} // namespace cv::ui
