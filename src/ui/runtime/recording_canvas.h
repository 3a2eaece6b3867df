#pragma once
// A canvas that records every call with its numbers, in the kit's
// conventions, so tests can check a painter's angles, radii and colours
// exactly. It also tracks the transform and opacity in effect for each
// drawing call.

#include <QTransform>
#include <vector>

#include "ui/runtime/canvas.h"

namespace cv::ui {

struct CanvasOp {
    enum class Kind {
        save,
        restore,
        translate,
        rotate,
        scale,
        opacity,
        circle,
        arc,
        line,
        rect,
        roundedRect,
        path,
        boxShadow,
        text
    };
    Kind kind = Kind::save;
    // Geometry, in the op's own coordinates (before `transform`).
    QPointF p1, p2;                        // circle centre / line ends / translate (p1) / scale (p1)
    double radius = 0;                     // circle, rounded rect
    QRectF rect;                           // arc oval, rects, shadow box
    double startAngle = 0, sweepAngle = 0; // arc; rotate uses startAngle
    bool useCenter = false;
    double value = 0; // opacity factor
    Paint paint;
    BoxShadow shadow;
    QPainterPath path;
    QString text;
    QFont font;
    // State in effect when drawn.
    QTransform transform;
    double opacity = 1.0;
};

class RecordingCanvas final : public Canvas {
public:
    void save() override;
    void restore() override;
    void translate(double dx, double dy) override;
    void rotate(double radians) override;
    void scale(double sx, double sy) override;
    void multiplyOpacity(double opacity) override;

    void drawCircle(QPointF center, double radius, const Paint &paint) override;
    void drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) override;
    void drawLine(QPointF from, QPointF to, const Paint &paint) override;
    void drawRect(QRectF rect, const Paint &paint) override;
    void drawRoundedRect(QRectF rect, double radius, const Paint &paint) override;
    void drawPath(const QPainterPath &path, const Paint &paint) override;
    void drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) override;
    void drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) override;

    const std::vector<CanvasOp> &ops() const { return _ops; }
    // Only the drawing calls (no state changes), optionally of one kind.
    std::vector<CanvasOp> draws() const;
    std::vector<CanvasOp> draws(CanvasOp::Kind kind) const;
    // save() calls not yet restored.
    int depth() const { return static_cast<int>(_stack.size()); }
    QTransform transform() const { return _transform; }

private:
    CanvasOp &_record(CanvasOp::Kind kind);
    struct State {
        QTransform transform;
        double opacity;
    };
    std::vector<CanvasOp> _ops;
    std::vector<State> _stack;
    QTransform _transform;
    double _opacity = 1.0;
};

} // namespace cv::ui
