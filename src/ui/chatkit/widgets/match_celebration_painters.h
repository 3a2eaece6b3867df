#pragma once
// The painting of the match celebration: coloured light converging on the
// partner's orbit and locking onto it (variant 1), or two arcs closing around
// it with a lock pulse (variant 2). Pure functions of the progress, so the
// same progress always gives the same picture.

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct CelebrationOrbit {
    QPointF center;
    double radius = 0;
    bool operator==(const CelebrationOrbit &) const = default;
};

struct MatchCelebrationPainter {
    double progress = 0;
    QColor own = Qt::white;     // A
    QColor partner = Qt::white; // B
    int variant = 1;
    std::optional<CelebrationOrbit> orbit;
    bool operator==(const MatchCelebrationPainter &) const = default;
};

namespace celebration {
// Fades the whole overlay in over the first 6 % and out over the last 18 %.
double envelope(double v);
// The halfway blend of the two colours.
QColor mixed(const QColor &a, const QColor &b);
QPointF centerOf(QSizeF size, const std::optional<CelebrationOrbit> &orbit);
double radiusOf(QSizeF size, const std::optional<CelebrationOrbit> &orbit);
double easeOutCubic(double x);
// Variant 2 draws the signal lock; every other value the converging particles.
bool isSignalLock(int variant);

struct Particle {
    double u1, u2, u3;
    int coin;
    double u4;
};
// The nine particles: the same in every frame and every run.
const std::array<Particle, 9> &particles();
} // namespace celebration

void paintMatchCelebration(Canvas &canvas, QSizeF size, const MatchCelebrationPainter &params);

} // namespace cv::ui
