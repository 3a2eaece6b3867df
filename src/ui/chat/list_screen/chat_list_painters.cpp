/*
 * Draws two counter-turning rings of arcs around a centre point, with a glow beneath and a dot on
 * top when active; whole turns of `rotation` give the same picture, so it can loop without a jump.
 */
#include "ui/chat/list_screen/chat_list_painters.h"

#include <vector>

#include "ui/kit/painters/orbit_painting.h"
#include "ui/runtime/geometry.h"

namespace cv::chat {

using ui::kPi;
using ui::withOpacity;

void paintAvatarOrbital(ui::Canvas &canvas, QSizeF size, const AvatarOrbitalPainter &p) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double turn = 2 * kPi * p.rotation;
    canvas.save();
    canvas.multiplyOpacity(p.opacity);
    if (p.active) {
        // The pulse moves the alpha from 0.04 to 0.08 and the radius from 26 to 28.
        ui::Paint glow = ui::Paint::fill(withOpacity(p.color, 0.04 + 0.04 * p.pulse));
        glow.blurSigma = 8;
        canvas.drawCircle(c, 26 + 2 * p.pulse, glow);
    }
    std::vector<ui::ArcStroke> outer, inner;
    for (int i = 0; i < 3; ++i) {
        // Steps up per arc: 0.25, 0.32, 0.39 when active, 0.07, 0.09, 0.11 otherwise.
        const double alpha = p.active ? 0.25 + 0.07 * i : 0.07 + 0.02 * i;
        outer.push_back({i * 2 * kPi / 3 + 0.3, kPi / 2.6, 0.8, withOpacity(p.color, alpha)});
    }
    for (int i = 0; i < 4; ++i)
        inner.push_back({i * kPi / 2 + 0.5, kPi / 4.5, 0.4, withOpacity(p.color, p.active ? 0.1 : 0.03)});
    ui::drawTurnedArcs(canvas, c, 26, turn, outer);
    ui::drawTurnedArcs(canvas, c, 20, -turn, inner);
    if (p.active) ui::drawOrbitDot(canvas, c, p.color, turn, 0.7, 1, 0.16, 3, 1.8, 26);
    canvas.restore();
}

} // namespace cv::chat
