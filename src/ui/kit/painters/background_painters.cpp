/*
 * Draws the animated backgrounds purely from a size and a params value, with no state between
 * calls, so equal params give the same picture. Helpers first turn the clock value and colours
 * into bands, blobs or rings, and the paint functions then lay each one down in array order,
 * mostly as a gradient fading to transparent. The aurora's bands also feed rasterAuroraScene(),
 * which repeats the wave points and the fade by itself, so a change to either belongs in both
 * places.
 */
#include "ui/kit/painters/background_painters.h"

#include <algorithm>
#include <cmath>

namespace cv::ui {

QPainterPath auroraBandPath(QSizeF size, double amplitude, double frequency, double phase, double baseline) {
    const double w = size.width(), h = size.height();
    auto wave = [&](double x) { return h * baseline + amplitude * std::sin(2 * kPi * frequency * x / w + phase); };
    QPainterPath path;
    path.moveTo(0, 0);
    double x = 0;
    for (; x <= w; x += 6)
        path.lineTo(x, wave(x));
    // At W = 100 the last grid point is 96 and x ends at 102, so 96 < 100 adds the point at 100;
    // at W = 120 the loop has already drawn it.
    if (x - 6 < w) path.lineTo(w, wave(w));
    path.lineTo(w, 0);
    path.closeSubpath();
    return path;
}

std::array<AuroraBand, 3> auroraBands(const AuroraPainter &params) {
    // One clock cycle is one full turn of the phase, so the waves at 0 and 1 coincide and a
    // restart does not show.
    const double p = 2 * kPi * params.value;
    return {AuroraBand{params.palette.aurora1, 0.42, 75, 1, p, 0.28},
            AuroraBand{params.palette.aurora2, 0.26, 95, 0.65, p + 1.3, 0.44},
            AuroraBand{params.palette.aurora3, 0.20, 50, 1.4, p + 2.6, 0.18}};
}

void paintAurora(Canvas &canvas, QSizeF size, const AuroraPainter &params) {
    for (const auto &band : auroraBands(params)) {
        Paint paint = Paint::fill(band.color);
        // At a height of 800 the first band ends its fade at 0.43 × 800 = 344; at its mean depth
        // of 224 about 35% of the opacity is left.
        paint.shader =
            Shader::linearGradient(QPointF(0, 0), QPointF(0, size.height() * (band.baseline + 0.15)),
                                   {{0.0, withOpacity(band.color, band.opacity)}, {1.0, withOpacity(band.color, 0.0)}});
        canvas.drawPath(auroraBandPath(size, band.amplitude, band.frequency, band.phase, band.baseline), paint);
    }
}

void paintScrim(Canvas &canvas, QSizeF size, const QColor &color, double top, double middle, double bottom) {
    Paint paint = Paint::fill(color);
    paint.shader = Shader::linearGradient(
        QPointF(0, 0), QPointF(0, size.height()),
        {{0.0, withOpacity(color, top)}, {0.5, withOpacity(color, middle)}, {1.0, withOpacity(color, bottom)}});
    canvas.drawRect(QRectF(QPointF(0, 0), size), paint);
}

QColor shiftHue(const QColor &color, double degrees) {
    float h, s, l, a;
    color.getHslF(&h, &s, &l, &a);
    double hue = h < 0 ? 0 : h * 360.0; // achromatic colours report -1
    hue = std::fmod(hue + degrees, 360.0);
    // fmod() keeps the sign of its input: hue 10 turned by −25 gives −15, which becomes 345.
    if (hue < 0) hue += 360.0;
    return QColor::fromHslF(static_cast<float>(hue / 360.0), s, l, a);
}

std::array<MeshBlob, 3> meshBlobs(const QColor &a, int variant) {
    switch (variant) {
    case 2:
        return {MeshBlob{a, 0.22}, MeshBlob{shiftHue(a, -25), 0.16},
                MeshBlob{lerpColor(a, argb(0xFF000028), 0.65), 0.32}};
    // A grey accent has no saturation to turn, so here all three blobs share its colour and differ
    // in opacity alone.
    case 3:
        return {MeshBlob{a, 0.30}, MeshBlob{shiftHue(a, 120), 0.24}, MeshBlob{shiftHue(a, -120), 0.20}};
    default:
        return {MeshBlob{a, 0.38}, MeshBlob{lerpColor(a, argb(0xFF9C27B0), 0.4), 0.30},
                MeshBlob{lerpColor(a, argb(0xFF18FFFF), 0.3), 0.22}};
    }
}

void paintMesh(Canvas &canvas, QSizeF size, const MeshGradientPainter &params) {
    const double t = 2 * kPi * params.value;
    const auto blobs = meshBlobs(params.accent, params.variant);
    // The clock enters as whole multiples of t (1, 2 and 3), so each centre is back at its start
    // when the cycle ends.
    const QPointF centres[] = {
        boxPosition(size, -0.6 + 0.18 * std::sin(t), -0.7 + 0.12 * std::cos(t)),
        boxPosition(size, 0.7 + 0.14 * std::cos(2 * t), -0.2 + 0.16 * std::sin(2 * t)),
        boxPosition(size, -0.2 + 0.2 * std::sin(3 * t), 0.8 + 0.12 * std::cos(3 * t)),
    };
    const double radii[] = {0.9, 0.8, 1.1};
    const double shorter = std::min(size.width(), size.height());
    for (int i = 0; i < 3; ++i) {
        Paint paint = Paint::fill(blobs[i].color);
        paint.shader = Shader::radialGradient(
            centres[i], radii[i] * shorter,
            {{0.0, withOpacity(blobs[i].color, blobs[i].opacity)}, {1.0, withOpacity(blobs[i].color, 0.0)}});
        canvas.drawRect(QRectF(QPointF(0, 0), size), paint);
    }
}

void paintZemiOrbs(Canvas &canvas, QSizeF size, const ZemiOrbsPainter &params) {
    const double t = 2 * kPi * params.value;
    const double w = size.width(), h = size.height();
    auto orb = [&](QRectF box, double a) {
        Paint paint = Paint::fill(params.color);
        paint.shader = Shader::radialGradient(box.center(), box.width() / 2,
                                              {{0.0, withOpacity(params.color, a)},
                                               {0.35, withOpacity(params.color, a / 2)},
                                               {1.0, withOpacity(params.color, 0.0)}});
        canvas.drawCircle(box.center(), box.width() / 2, paint);
    };
    // Each orb's box is widened by 300, and the 150 taken off its position keeps it centred. At
    // value 0 in a 400 × 800 box the first starts at (−130, 21), with its centre at (170, 321).
    const double d1 = 300 + 300, d2 = 360 + 300, d3 = 220 + 300;
    orb(QRectF(55 * std::sin(t) + 0.05 * w - 150, 75 * std::cos(0.8 * t) + 0.12 * h - 150, d1, d1), 0.28);
    const double right = 45 * std::cos(0.7 * t) + 0.05 * w - 150;
    const double bottom = 65 * std::sin(0.7 * t) + 0.15 * h - 150;
    orb(QRectF(w - right - d2, h - bottom - d2, d2, d2), 0.16);
    orb(QRectF(35 * std::sin(1.1 * t + 1) + 0.35 * w - 150, 55 * std::cos(1.1 * t) + 0.45 * h - 150, d3, d3), 0.18);
}

DriftingRing driftingRing(int index, double t, double height) {
    const double phase = std::fmod(0.25 * index + t, 1.0);
    // With index 3 and t = 0.5 the phase wraps from 1.25 to 0.25: at a height of 800 the radius is
    // 300 and the alpha 0.01875. A ring is almost transparent when it jumps back to radius 0,
    // which hides the jump.
    return {1.5 * height * phase, 0.025 * (1 - phase)};
}

void paintDriftingRings(Canvas &canvas, QSizeF size, const DriftingRingsPainter &params) {
    const QPointF center(size.width() / 2, -30);
    for (int i = 0; i < 4; ++i) {
        const DriftingRing ring = driftingRing(i, params.progress, size.height());
        if (ring.alpha <= 0) continue;
        canvas.drawCircle(center, ring.radius, Paint::stroke(withOpacity(params.color, ring.alpha), 0.6));
    }
}

} // namespace cv::ui
