#pragma once
// Painters of the roulette button, the like flame and the zemi spinner.

#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct FabOrbitalPainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const FabOrbitalPainter &) const = default;
};
void paintFabOrbital(Canvas &canvas, QSizeF size, const FabOrbitalPainter &params);

struct SignalArcPainter {
    double level = 0;
    std::optional<QColor> color;
    bool matched = false;
    double idle = 0;
    bool operator==(const SignalArcPainter &) const = default;
};
void paintSignalArc(Canvas &canvas, QSizeF size, const SignalArcPainter &params);

struct MatchOrbitPainter {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const MatchOrbitPainter &) const = default;
};
void paintMatchOrbit(Canvas &canvas, QSizeF size, const MatchOrbitPainter &params);

struct ZemiPainter {
    QColor color = Qt::white;
    double angle = 0;
    double pulse = 0;
    bool operator==(const ZemiPainter &) const = default;
};
void paintZemiSpinner(Canvas &canvas, QSizeF size, const ZemiPainter &params);

// The flame button's look for an animated level v, idle value i and orbit.
struct FlameLook {
    double shownLevel;
    double haloOpacity;
    double haloBlur;
};
FlameLook flameLook(double v, double idle, bool matched, bool hasColor);

} // namespace cv::ui
