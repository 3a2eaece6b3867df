#pragma once
// The orbit around the partner's photo in the private chat (the rings
// behind the conversation are the kit's DriftingRingsPainter).

#include <QColor>

#include "ui/runtime/canvas.h"

namespace cv::chat {

// Three outer and four inner arcs turning against each other about the box
// centre, with a glowing dot on the outer circle; a photo change (the
// reaction pulse) pushes the rotation a little.
struct PrivateLargeOrbitalPainter {
    static constexpr double kOuterRadius = 72;
    static constexpr double kInnerRadius = 58;
    double orbit = 0;    // 0..1
    double reaction = 0; // 0..1
    QColor color = Qt::white;
    bool operator==(const PrivateLargeOrbitalPainter &) const = default;
};
void paintPrivateLargeOrbital(ui::Canvas &canvas, QSizeF size, const PrivateLargeOrbitalPainter &params);
// The rotation (radians) both rings and the dot follow.
double privateOrbitalRotation(double orbit, double reaction);

} // namespace cv::chat
