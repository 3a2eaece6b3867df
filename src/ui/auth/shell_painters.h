#pragma once
// The emblems of the full-page shell screens: the orbital loader of the
// splash and the login, and the orbit emblems of the offline, banned and
// identity-removed pages. Each is a plain painter over the animation values.

#include <QColor>
#include <QSizeF>

#include "ui/runtime/canvas.h"

namespace cv::ui {

// The orbital loader: two counter-turning rings, an orbiting dot and a
// pulsing centre, t running 0..1 every 3 s.
struct OrbitalLoaderLook {
    double box;
    double outerDiameter, outerStroke;
    double innerDiameter, innerStroke, innerAlpha;
    double dotDistance;
    double dotGlowRadius, dotGlowAlpha, dotGlowBlur;
    double dotCoreRadius;
    double centreGlowRadius, centreGlowAlphaBase, centreGlowAlphaPulse, centreGlowBlur;
    double centreCoreRadius, centreCoreAlphaBase, centreCoreAlphaPulse;
    bool operator==(const OrbitalLoaderLook &) const = default;
    static const OrbitalLoaderLook &splash();
    static const OrbitalLoaderLook &login();
};

struct OrbitalLoaderPainter {
    double t = 0;
    QColor outer;
    QColor inner;
    OrbitalLoaderLook look = OrbitalLoaderLook::splash();
    bool operator==(const OrbitalLoaderPainter &) const = default;
};
void paintOrbitalLoader(Canvas &canvas, QSizeF size, const OrbitalLoaderPainter &params);

// The status emblems (160 × 160): expanding pings, three rings, two dots and
// a centre glow, o the orbit value (0..1 every 7 s) and p the pulse.
enum class StatusEmblem { offline, banned };
struct StatusEmblemPainter {
    StatusEmblem kind = StatusEmblem::offline;
    double orbit = 0;
    double pulse = 0;
    bool operator==(const StatusEmblemPainter &) const = default;
};
void paintStatusEmblem(Canvas &canvas, QSizeF size, const StatusEmblemPainter &params);

// The identity-removed emblem.
struct RemovedOrbitPainter {
    double orbit = 0;
    double pulse = 0;
    bool operator==(const RemovedOrbitPainter &) const = default;
};
void paintRemovedOrbit(Canvas &canvas, QSizeF size, const RemovedOrbitPainter &params);

// A centred disc of `diameter` with a radial glow from `colour` at `alpha`
// to transparent.
struct GlowDiscPainter {
    QColor colour;
    double alpha = 0;
    double diameter = 0;
    bool operator==(const GlowDiscPainter &) const = default;
};
void paintGlowDisc(Canvas &canvas, QSizeF size, const GlowDiscPainter &params);

} // namespace cv::ui
