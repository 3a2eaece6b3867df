#pragma once
// The orbit around a chat list avatar: an outer ring of three arcs and an
// inner ring of four turning the other way; an unread conversation adds a
// glow disc and a dot circling the avatar.

#include <QColor>
#include <QSizeF>

#include "ui/runtime/canvas.h"

namespace cv::chat {

struct AvatarOrbitalPainter {
    double rotation = 0; // 0..1, one turn
    double pulse = 0;    // 0..1
    QColor color = Qt::white;
    bool active = false;
    double opacity = 1; // the tile's entrance
    bool operator==(const AvatarOrbitalPainter &) const = default;
};

void paintAvatarOrbital(ui::Canvas &canvas, QSizeF size, const AvatarOrbitalPainter &params);

} // namespace cv::chat
