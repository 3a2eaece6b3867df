#pragma once
// The one place where the kit's drawing conventions meet Qt's:
// - angles are radians on screen coordinates, 0 pointing right and growing
//   clockwise (π/2 points down); Qt's arcs take 1/16 degrees counter-clockwise;
// - "a colour at opacity a" replaces the colour's alpha, it never multiplies;
// - blur is given as a Gaussian sigma, or as a blur radius converted to one;
// - box shadows and glows reach outside the control's box by a margin the
//   widget must reserve.

#include <QColor>
#include <QMargins>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <numbers>

namespace cv::ui {

inline constexpr double kPi = std::numbers::pi;

// The colour with its alpha replaced by `opacity` (0..1, rounded to 1/255).
QColor withOpacity(const QColor &color, double opacity);
// The colour at opacity `opacity` of white.
inline QColor whiteAt(double opacity) { return withOpacity(Qt::white, opacity); }
inline QColor blackAt(double opacity) { return withOpacity(Qt::black, opacity); }
// A colour from 0xAARRGGBB.
inline QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Channel-wise linear blend of a and b (alpha included), clamped.
QColor lerpColor(const QColor &a, const QColor &b, double t);
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Gaussian sigma for a blur radius (the convention of box shadows).
double blurSigmaFromRadius(double radius);

// Radians clockwise on screen → Qt's 1/16 degrees counter-clockwise.
int toQtArcAngle(double radians);
double toDegrees(double radians);

// A point on the circle around `center` at `angle` (clockwise radians).
QPointF pointOnCircle(const QPointF &center, double radius, double angle);

// A box position (-1..1 on both axes, (-1,-1) top-left) in a box of `size`.
QPointF boxPosition(const QSizeF &size, double x, double y);

// Shadow cast by a box, painted around (and under) the box.
struct BoxShadow {
    QColor color;
    double blurRadius = 0;
    double spread = 0;
    QPointF offset;
    bool operator==(const BoxShadow &) const = default;
};

// How far a shadow reaches beyond its box on each side: the reach of the
// OverflowLayer that paints it (never a margin counted in layout).
QMarginsF shadowExtent(const BoxShadow &shadow);
// The same in whole pixels, rounded outwards: an OverflowLayer's reach.
QMargins shadowReach(const BoxShadow &shadow);

} // namespace cv::ui
