#pragma once
// The painters of the end of an identity: the dissolving orbit of the
// expired page, the purge page's orbit, its collapse into black and the
// hold ring of its destroy control. Pure functions of their params.

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::identity {

// `dissolve` runs 0..1 over the expired page's 4200 ms; `orbit` is the loop's phase.
struct OrbitDissolvePainter {
    double orbit = 0;
    double dissolve = 0;
    QColor color = Qt::white;
    bool operator==(const OrbitDissolvePainter &) const = default;
};
void paintOrbitDissolve(ui::Canvas &canvas, QSizeF size, const OrbitDissolvePainter &params);

// The calm orbit of the purge page; it brightens with the hold's `progress`.
struct PurgeOrbitPainter {
    double orbit = 0;
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const PurgeOrbitPainter &) const = default;
};
void paintPurgeOrbit(ui::Canvas &canvas, QSizeF size, const PurgeOrbitPainter &params);

// The orbit spinning into the centre, a flash, then black (`progress` 0..1 over 1400 ms).
struct PurgeCollapsePainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const PurgeCollapsePainter &) const = default;
};
void paintPurgeCollapse(ui::Canvas &canvas, QSizeF size, const PurgeCollapsePainter &params);

// The ring that fills while the destroy control is held.
struct HoldProgressPainter {
    double progress = 0;
    bool done = false;
    bool operator==(const HoldProgressPainter &) const = default;
};
void paintHoldProgress(ui::Canvas &canvas, QSizeF size, const HoldProgressPainter &params);

} // namespace cv::identity
