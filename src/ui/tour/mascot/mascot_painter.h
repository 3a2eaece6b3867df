#pragma once
// One frame of the mascot on a square canvas: a glowing body (a soft blob or
// a gem), a rotating rim gleam, eyes that show the mood, an orbiting comet
// and, in happy or festive moods, ripples and sparkles. The view builds a new
// frame on every tick; the numbers of the mood drive everything.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>

#include "ui/runtime/canvas.h"
#include "ui/tour/mascot/mascot_look.h"
#include "ui/tour/mascot/mascot_mood.h"

namespace cv::ui {

struct MascotFrame {
    QColor color;
    MascotState state = MascotState::idle;
    // The mood being left, only while a morph is under way.
    std::optional<MascotState> previous;
    // Eased progress of the morph (1 when none).
    double blend = 1;
    // Eye style per mood, 0..2.
    int variant = 0;
    // The view's clock, seconds.
    double time = 0;
    // The (blended) mood.
    MascotMood mood;
    MascotTransition transition = MascotTransition::morph;
    // Linear progress of the morph (1 when none).
    double rawBlend = 1;

    bool operator==(const MascotFrame &) const = default;
};

// The painter's parameters. Equal parameters paint the same picture; since
// the clock moves every frame, a running mascot repaints every frame.
struct ZemiMascotPainter {
    MascotFrame frame;
    ZemiFlavor flavor = TuliLook::flavor;
    ZemiEye eye = TuliLook::eye;
    // The look, in gaze units, while the view steers it (none: the mood's own).
    std::optional<QPointF> gaze;
    // A recent tap, 0..1: happy eyes, sparkles.
    double tickle = 0;

    bool operator==(const ZemiMascotPainter &) const = default;
};

void paintMascot(Canvas &canvas, QSizeF size, const ZemiMascotPainter &painter);

// The body centre for a canvas of `size`, before any gaze.
QPointF mascotCenter(QSizeF size, const MascotMood &mood);

// A disc of `radius` fading from `color` at `opacity` in the middle to nothing at the rim.
void drawHalo(Canvas &canvas, QPointF centre, const QColor &color, double radius, double opacity);

// Dots that drift out from `centre`, shrink and fade; `R` is half the
// canvas's shorter side, `extra` is added to the mood's sparkle amount.
void drawSparkles(Canvas &canvas, QPointF centre, const MascotFrame &frame, double R, double extra);

// A fill of `color` with a Gaussian blur of `sigma`.
Paint blurPaint(const QColor &color, double sigma);

// A disc of `radius` blurred by `sigma` in `color` (its alpha the opacity):
// the look of a blurPaint circle, drawn only as far as it shows, every frame.
void drawSoftDot(Canvas &canvas, QPointF centre, double radius, double sigma, const QColor &color);

// How many sparkles a frame shows with `extra` added (0 when too faint to draw).
int sparkleCount(const MascotFrame &frame, double extra);

namespace mascot_detail {
// The rim gleam along `outline`, turned by 0.4 * T around `c`.
void drawRim(Canvas &canvas, const QPainterPath &outline, QPointF c, const QColor &color, double T, double glow);
// The comets circling a body of radius `r`; `k` is the festive factor (three comets above 0).
void drawComets(Canvas &canvas, QPointF c, double r, const QColor &color, double T, double glow, double k);
} // namespace mascot_detail

// How far the painting can reach beyond its square, as a fraction of the side
// (sparkles fly out to about twice the half side).
inline constexpr double kMascotPaintReach = 0.75;

} // namespace cv::ui
