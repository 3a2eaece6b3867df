#pragma once
// Painters of the roulette button, the like flame and the zemi spinner.

#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct FabOrbitalParams {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const FabOrbitalParams &) const = default;
};
void paintFabOrbital(Canvas &canvas, QSizeF size, const FabOrbitalParams &params);

struct SignalArcParams {
    double level = 0;
    std::optional<QColor> color;
    bool matched = false;
    double idle = 0;
    bool operator==(const SignalArcParams &) const = default;
};
void paintSignalArc(Canvas &canvas, QSizeF size, const SignalArcParams &params);

struct MatchOrbitParams {
    double progress = 0;
    QColor color = Qt::white;
    bool operator==(const MatchOrbitParams &) const = default;
};
void paintMatchOrbit(Canvas &canvas, QSizeF size, const MatchOrbitParams &params);

struct ZemiSpinnerParams {
    QColor color = Qt::white;
    double angle = 0;
    double pulse = 0;
    bool operator==(const ZemiSpinnerParams &) const = default;
};
void paintZemiSpinner(Canvas &canvas, QSizeF size, const ZemiSpinnerParams &params);

// The flame button's look for an animated level v, idle value i and orbit.
struct FlameLook {
    double shownLevel;
    double haloOpacity;
    double haloBlur;
};
FlameLook flameLook(double v, double idle, bool matched, bool hasColor);

} // namespace cv::ui
