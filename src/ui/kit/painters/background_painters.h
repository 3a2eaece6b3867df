#pragma once
// The animated screen backgrounds: aurora bands (time of day), the accent
// mesh of three drifting blobs, the drifting orbs, and the scrims.

#include <array>

#include "ui/kit/themes/time_palette.h"
#include "ui/runtime/canvas.h"

namespace cv::ui {

struct AuroraPainter {
    double value = 0; // stepped clock value
    TimePalette palette = TimePalette::night();
    bool operator==(const AuroraPainter &) const = default;
};
// One band of the aurora: its colour at `opacity` fades to transparent at
// `baseline` + 0.15 of the height; the wave is `amplitude` × sin(2π ×
// `frequency` × x / W + `phase`) around `baseline` of the height.
struct AuroraBand {
    QColor color;
    double opacity, amplitude, frequency, phase, baseline;
};
// The three bands at a clock value, in painting order.
std::array<AuroraBand, 3> auroraBands(const AuroraPainter &params);
void paintAurora(Canvas &canvas, QSizeF size, const AuroraPainter &params);
// The closed path of one band: (0,0), the wave every 6 px while x ≤ W and at
// W itself (a width off the 6 px grid would leave the last columns half
// covered), then (W,0).
QPainterPath auroraBandPath(QSizeF size, double amplitude, double frequency, double phase, double baseline);

// Top-to-bottom scrim: `color` at top, middle and bottom opacities.
void paintScrim(Canvas &canvas, QSizeF size, const QColor &color, double top, double middle, double bottom);

// The hue of `color` turned by `degrees` in HSL; saturation, lightness and
// alpha stay.
QColor shiftHue(const QColor &color, double degrees);

struct MeshBlob {
    QColor color;
    double opacity;
    bool operator==(const MeshBlob &) const = default;
};
// Colours of the three blobs for an accent and a background variant (1..3;
// other values take variant 1).
std::array<MeshBlob, 3> meshBlobs(const QColor &accent, int variant);

struct MeshGradientPainter {
    double value = 0; // stepped clock value
    QColor accent = Qt::white;
    int variant = 2;
    bool operator==(const MeshGradientPainter &) const = default;
};
void paintMesh(Canvas &canvas, QSizeF size, const MeshGradientPainter &params);

struct ZemiOrbsPainter {
    double value = 0;
    QColor color = Qt::white;
    bool operator==(const ZemiOrbsPainter &) const = default;
};
void paintZemiOrbs(Canvas &canvas, QSizeF size, const ZemiOrbsPainter &params);

// Four rings growing from a point 30 px above the top centre, a quarter of a
// cycle apart, fading as they grow: the backdrop of the private and the
// Safespace conversations.
struct DriftingRingsPainter {
    double progress = 0; // 0..1
    QColor color = Qt::white;
    bool operator==(const DriftingRingsPainter &) const = default;
};
struct DriftingRing {
    double radius = 0;
    double alpha = 0;
};
// Ring `index` (0..3) at progress `t` in a box `height` high.
DriftingRing driftingRing(int index, double t, double height);
void paintDriftingRings(Canvas &canvas, QSizeF size, const DriftingRingsPainter &params);

} // namespace cv::ui
