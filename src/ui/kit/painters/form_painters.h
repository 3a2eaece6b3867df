#pragma once
// Painters of the form controls: the back control's double arc and the
// dashed outline of empty photo boxes.

#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

// Never changes: the painter has nothing to compare.
struct BackArcPainter {
    bool operator==(const BackArcPainter &) const = default;
};
void paintBackArc(Canvas &canvas, QSizeF size, const BackArcPainter &params);

// A rounded outline (radius 18) inset by half a unit, as dashes 5 long with
// gaps of 4 measured along the outline, 1.2 wide.
struct IdentityDashedRectPainter {
    QColor color = Qt::white;
    bool operator==(const IdentityDashedRectPainter &) const = default;
};
void paintIdentityDashedRect(Canvas &canvas, QSizeF size, const IdentityDashedRectPainter &params);

// One circle of the colour picker: the automatic circle (no colour) or a
// swatch, `selected` animating from 0 to 1.
struct ColorCirclePainter {
    std::optional<QColor> color;
    double selected = 0;
    bool operator==(const ColorCirclePainter &) const = default;
};
void paintColorCircle(Canvas &canvas, QSizeF size, const ColorCirclePainter &params);

// The dashes of `path` (dash, gap, dash, ... from its start) as one path of
// open sub-paths.
QPainterPath dashedPath(const QPainterPath &path, double dash, double gap);

} // namespace cv::ui
