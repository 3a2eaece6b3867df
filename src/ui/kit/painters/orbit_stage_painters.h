#pragma once
// The orbit stage, the list spinner and the swipe-to-delete trash icon.

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct OrbitStagePainter {
    double value = 0; // spin clock + spin offset, in turns
    double scale = 1; // s = 1 - 0.82 · collapse
    double fade = 1;  // o = clamp(1 - collapse)
    QColor color = Qt::white;
    QColor secondaryColor = Qt::white;
    bool operator==(const OrbitStagePainter &) const = default;

    static OrbitStagePainter forCollapse(double value, double collapse, QColor color, QColor secondary);
};
// Rings and dots of the stage around the centre of `size`.
void paintOrbitStage(Canvas &canvas, QSizeF size, const OrbitStagePainter &params);
// The halo (diameter 180) and the thin circle (diameter 110) over the rings.
void paintOrbitStageHalo(Canvas &canvas, QSizeF size, const OrbitStagePainter &params);

struct OrbitSpinnerPainter {
    double value = 0;
    double pulse = 0;
    QColor color = Qt::white;
    bool operator==(const OrbitSpinnerPainter &) const = default;
};
void paintOrbitSpinner(Canvas &canvas, QSizeF size, const OrbitSpinnerPainter &params);

struct OrbitTrashPainter {
    double progress = 0; // clamped to 0..1 when painted
    QColor color = QColor::fromRgba(0xFFFF5252);
    bool operator==(const OrbitTrashPainter &) const = default;
};
void paintOrbitTrash(Canvas &canvas, QSizeF size, const OrbitTrashPainter &params);

// The three pulsing dots under an empty state: opacity of dot i at clock v.
double ambientPulseOpacity(double v, int i);

} // namespace cv::ui
