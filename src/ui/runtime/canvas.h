#pragma once
// Painting is a function of (canvas, size, params). Painters draw on this
// small interface, in the kit's conventions (see geometry.h); the
// QPainter-backed canvas puts it on screen and the recording canvas keeps
// every call so tests can check angles, radii and colours exactly.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <optional>

#include "ui/runtime/geometry.h"

namespace cv::ui {

struct GradientStop {
    double position = 0;
    QColor color;
    bool operator==(const GradientStop &) const = default;
};

struct Shader {
    enum class Kind { linear, radial, sweep };
    Kind kind = Kind::linear;
    QPointF from, to;      // linear
    QPointF center;        // radial, sweep
    double radius = 0;     // radial
    double startAngle = 0; // sweep: where stop 0 lies (clockwise radians)
    QVector<GradientStop> stops;
    bool operator==(const Shader &) const = default;

    static Shader linearGradient(QPointF from, QPointF to, QVector<GradientStop> stops);
    static Shader radialGradient(QPointF center, double radius, QVector<GradientStop> stops);
    // Stops run clockwise over the full turn starting at `startAngle`.
    static Shader sweepGradient(QPointF center, double startAngle, QVector<GradientStop> stops);
};

struct Paint {
    enum class Style { fill, stroke };
    QColor color = Qt::black;
    Style style = Style::fill;
    double strokeWidth = 0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    // Normal Gaussian blur of the shape (0: sharp).
    double blurSigma = 0;
    std::optional<Shader> shader;
    bool operator==(const Paint &) const = default;

    static Paint fill(const QColor &color) {
        Paint p;
        p.color = color;
        return p;
    }
    static Paint stroke(const QColor &color, double width, Qt::PenCapStyle cap = Qt::RoundCap) {
        Paint p;
        p.color = color;
        p.style = Style::stroke;
        p.strokeWidth = width;
        p.cap = cap;
        return p;
    }
};

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void translate(double dx, double dy) = 0;
    // Turns the canvas clockwise by `radians`.
    virtual void rotate(double radians) = 0;
    virtual void scale(double sx, double sy) = 0;
    // Multiplies the opacity of what is drawn until the matching restore().
    virtual void multiplyOpacity(double opacity) = 0;

    virtual void drawCircle(QPointF center, double radius, const Paint &paint) = 0;
    // An arc of the oval from `startAngle` over `sweepAngle` (clockwise radians).
    virtual void drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) = 0;
    virtual void drawLine(QPointF from, QPointF to, const Paint &paint) = 0;
    virtual void drawRect(QRectF rect, const Paint &paint) = 0;
    virtual void drawRoundedRect(QRectF rect, double radius, const Paint &paint) = 0;
    virtual void drawPath(const QPainterPath &path, const Paint &paint) = 0;
    // The shadow of a rounded box (drawn around and under the box).
    virtual void drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) = 0;
    // Text (or an icon glyph) centred on `center`.
    virtual void drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) = 0;

    // Convenience: an arc of the circle of `radius` around `center`.
    void drawCircleArc(QPointF center, double radius, double startAngle, double sweepAngle, const Paint &paint) {
        drawArc(QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius), startAngle, sweepAngle, false,
                paint);
    }
};

} // namespace cv::ui
