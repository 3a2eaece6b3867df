#pragma once
// Draws a widget scaled, turned and faded, so a live child (the mascot with
// its own frame clock, the orbit's icon) can be animated like a picture while
// it keeps running. Widgets cannot be transformed otherwise.

#include <QGraphicsEffect>
#include <QPointF>
#include <QTransform>

namespace cv::ui {

class Mascot;

class SceneTransformEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit SceneTransformEffect(QObject *parent = nullptr);

    // Scale and clockwise turn (radians) about `pivot` (the widget's own
    // coordinates), then `opacity`. Repaints only on change.
    void setTransform(double scale, double rotation, QPointF pivot, double opacity);
    double scale() const { return _scale; }
    double rotation() const { return _rotation; }
    double opacity() const { return _opacity; }

    // `rect`: the widget's box on the device.
    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    // Scale and turn about `pivot`, on the device.
    QTransform _turnAbout(QPointF pivot) const;

    double _scale = 1;
    double _rotation = 0;
    QPointF _pivot;
    double _opacity = 1;
};

// The mascot paints on a layer of its page, outside its own box: the same
// transform is laid on that layer, with `pivot` given in the mascot's box.
void applyMascotTransform(Mascot *mascot, double scale, double rotation, QPointF pivot, double opacity);

} // namespace cv::ui
