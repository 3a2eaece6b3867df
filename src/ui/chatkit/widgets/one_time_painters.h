#pragma once
// The painters of the one-time image overlay: slow orbit rings behind it and
// the view-once icon (active for an unopened image, spent otherwise).

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct OneTimeOrbitPainter {
    QColor color = Qt::white;
    double t = 0; // 0..1 over one 9 s cycle
    bool operator==(const OneTimeOrbitPainter &) const = default;
};
void paintOneTimeOrbit(Canvas &canvas, QSizeF size, const OneTimeOrbitPainter &params);

struct ViewOnceIconPainter {
    QColor color = Qt::white;
    bool spent = false;
    bool operator==(const ViewOnceIconPainter &) const = default;
};
void paintViewOnceIcon(Canvas &canvas, QSizeF size, const ViewOnceIconPainter &params);

} // namespace cv::ui
