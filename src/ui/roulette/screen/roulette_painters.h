#pragma once
// The two painters of the roulette: the scanner rings around the partner's
// picture and the small loader under "SEARCHING FOR A MATCH". Both draw about
// the centre of their canvas.

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::roulette {

struct RouletteOrbitalPainter {
    double rotation = 0; // turns
    double photoBump = 0;
    QColor color = Qt::white;
    bool found = false;
    double ripple = 0;
    bool mutual = false;
    bool operator==(const RouletteOrbitalPainter &) const = default;
};
// Ripples (while the partner types), three rings of arcs, the scanner sweep
// while searching and two orbit dots.
void paintRouletteOrbit(ui::Canvas &canvas, QSizeF size, const RouletteOrbitalPainter &params);

struct RouletteSearchLoaderPainter {
    double rotation = 0; // 0..1
    QColor color = Qt::white;
    bool operator==(const RouletteSearchLoaderPainter &) const = default;
};
void paintRouletteSearchLoader(ui::Canvas &canvas, QSizeF size, const RouletteSearchLoaderPainter &params);

} // namespace cv::roulette
