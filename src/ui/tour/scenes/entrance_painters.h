#pragma once
// The light of the three entrances (motes, flash, beam, portal rings) and the
// vignette scrim the tour scenes lay over the screen.

#include <QColor>

#include "ui/runtime/canvas.h"
#include "ui/tour/mascot/mascot_look.h"

namespace cv::ui {

struct EntranceLightPainter {
    MascotEntrance entrance = MascotEntrance::coalesce;
    double p = 0;        // overall progress
    double coalesce = 0; // coalesce: gathering of the motes
    double flash = 0;    // coalesce: opacity of the flash
    double beam = 0;     // rise: strength of the beam
    QColor color = Qt::white;
    QColor secondaryColor = Qt::white;
    bool operator==(const EntranceLightPainter &) const = default;
};
// Drawn on the stage's square, under the mascot.
void paintEntranceLight(Canvas &canvas, QSizeF size, const EntranceLightPainter &params);

// Motes spiralling into the centre over a glow, and the flash they vanish in.
void paintCoalesceLight(Canvas &canvas, QSizeF size, double q, double p, double flash, const QColor &color);
// A soft beam with six rising motes.
void paintRiseLight(Canvas &canvas, QSizeF size, double p, double beam, const QColor &color);
// The opening ring, the burst and the shock ring.
void paintPortalLight(Canvas &canvas, QSizeF size, double p, const QColor &color, const QColor &secondaryColor);

// A vignette over the whole scene: clear around the centre, black at
// `opacity` from 0.95 of the shorter side outwards.
void paintSceneScrim(Canvas &canvas, QSizeF size, double opacity);

} // namespace cv::ui
