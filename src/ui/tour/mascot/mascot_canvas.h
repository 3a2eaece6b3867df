#pragma once
// The canvas the mascot is painted on screen with: the runtime's QPainter
// canvas, except that circles, circle arcs, single-outline paths and closed
// strokes, filled with a colour or a radial or sweep gradient, are
// rasterised on the painting thread (see MascotRaster). The large cached
// glows still come from the runtime canvas's sprites.

#include <QPainter>

#include "ui/runtime/painter_canvas.h"

namespace cv::ui {

class MascotCanvas final : public Canvas {
public:
    explicit MascotCanvas(QPainter &painter);

    void save() override { _qt.save(); }
    void restore() override { _qt.restore(); }
    void translate(double dx, double dy) override { _qt.translate(dx, dy); }
    void rotate(double radians) override { _qt.rotate(radians); }
    void scale(double sx, double sy) override { _qt.scale(sx, sy); }
    void multiplyOpacity(double opacity) override { _qt.multiplyOpacity(opacity); }

    void drawCircle(QPointF center, double radius, const Paint &paint) override;
    void drawArc(QRectF oval, double startAngle, double sweepAngle, bool useCenter, const Paint &paint) override;
    void drawLine(QPointF from, QPointF to, const Paint &paint) override { _qt.drawLine(from, to, paint); }
    void drawRect(QRectF rect, const Paint &paint) override { _qt.drawRect(rect, paint); }
    void drawRoundedRect(QRectF rect, double radius, const Paint &paint) override {
        _qt.drawRoundedRect(rect, radius, paint);
    }
    void drawPath(const QPainterPath &path, const Paint &paint) override;
    void drawBoxShadow(QRectF box, double radius, const BoxShadow &shadow) override {
        _qt.drawBoxShadow(box, radius, shadow);
    }
    void drawText(QPointF center, const QString &text, const QFont &font, const QColor &color) override {
        _qt.drawText(center, text, font, color);
    }

private:
    QPainter &_painter;
    QPainterCanvas _qt;
};

} // namespace cv::ui
