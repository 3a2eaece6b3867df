#pragma once
// The canvas that draws with a QPainter. Blurred shapes are approximated:
// a blurred circle becomes a radial gradient with the blurred disc's profile,
// other blurred shapes and box shadows are rasterised once, blurred with a
// three-pass box blur and cached.

#include <QPainter>
#include <cstddef>
#include <optional>

#include "ui/runtime/canvas.h"

namespace cv::ui {

class QPainterCanvas final : public Canvas {
public:
    explicit QPainterCanvas(QPainter &painter);

    void save() override { _painter.save(); }
    void restore() override { _painter.restore(); }
    void translate(double dx, double dy) override { _painter.translate(dx, dy); }
    void rotate(double radians) override { _painter.rotate(toDegrees(radians)); }
    void scale(double sx, double sy) override { _painter.scale(sx, sy); }
    void multiplyOpacity(double opacity) override { _painter.setOpacity(_painter.opacity() * opacity); }

    void drawCircle(QPointF center, double radius, const Paint &paint) override;
    void drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) override;
    void drawLine(QPointF from, QPointF to, const Paint &paint) override;
    void drawRect(QRectF rect, const Paint &paint) override;
    void drawRoundedRect(QRectF rect, double radius, const Paint &paint) override;
    void drawPath(const QPainterPath &path, const Paint &paint) override;
    void drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) override;
    void drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) override;

    // Memory held by the cached gradient sprites (tests, benchmarks).
    static std::size_t radialSpriteBytes();

private:
    void _apply(const Paint &paint);
    void _drawBlurredPath(const QPainterPath &path, const Paint &paint);
    void _drawRadialSprite(const Shader &shader, std::optional<QRectF> clip);

    QPainter &_painter;
};

// Brush for a shader in the kit's conventions.
QBrush brushFor(const Shader &shader);

} // namespace cv::ui
