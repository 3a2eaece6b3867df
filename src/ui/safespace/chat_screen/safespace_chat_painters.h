#pragma once
// The small orbit around the partner's photo in the Safespace chat header
// (the rings behind the conversation are the kit's DriftingRingsPainter).

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::safespace {

// Four arcs on radius 22 and three on radius 19 turning against each other
// about the centre of a 48 by 48 box, with flat ends.
struct SafespaceMiniOrbitalPainter {
    static constexpr double kOuterRadius = 22;
    static constexpr double kInnerRadius = 19;
    double progress = 0; // 0..1
    QColor color = Qt::white;
    bool operator==(const SafespaceMiniOrbitalPainter &) const = default;
};
void paintSafespaceMiniOrbital(ui::Canvas &canvas, QSizeF size, const SafespaceMiniOrbitalPainter &params);

} // namespace cv::safespace
