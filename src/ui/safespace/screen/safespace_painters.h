#pragma once
// The two orbit decorations of the Safespace avatars: the thin ring with one
// dot around the like and connection avatars, and the ring of a conversation
// tile's avatar, which glows and gains a dot while the tile has unread
// messages.

#include <QColor>
#include <QSizeF>

#include "ui/runtime/canvas.h"

namespace cv::safespace {

struct SafespaceConnectionOrbitPainter {
    static constexpr double kRadius = 29;
    // 0..1, one turn.
    double phase = 0;
    QColor color;
    bool operator==(const SafespaceConnectionOrbitPainter &) const = default;
};
void paintSafespaceConnectionOrbit(ui::Canvas &canvas, QSizeF size, const SafespaceConnectionOrbitPainter &params);

struct SafespaceAvatarOrbitalPainter {
    static constexpr double kRadius = 26;
    double orbitPhase = 0;
    double pulse = 0;
    QColor color;
    bool highlighted = false;
    bool operator==(const SafespaceAvatarOrbitalPainter &) const = default;
};
void paintSafespaceAvatarOrbital(ui::Canvas &canvas, QSizeF size, const SafespaceAvatarOrbitalPainter &params);

} // namespace cv::safespace
