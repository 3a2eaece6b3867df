#pragma once
// The three-ring orbit around the dashboard's avatar.

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::dashboard {

struct DashboardOrbitPainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const DashboardOrbitPainter &) const = default;
};
void paintDashboardOrbit(ui::Canvas &canvas, QSizeF size, const DashboardOrbitPainter &params);

} // namespace cv::dashboard
