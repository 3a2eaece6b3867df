#pragma once
// Lines thinner than a pixel. They are drawn antialiased, so half a pixel
// shows at half strength on a 1x screen and as one device pixel on a 2x
// screen; drawn aliased, a line under one pixel would vanish.

#include <QColor>
#include <QPainter>
#include <QWidget>

namespace cv::ui {

void paintHairline(QPainter &painter, const QRectF &line, const QColor &color);

// A divider for layouts: a widget one pixel high whose line (`thickness`
// thick, along its bottom edge, `inset` in from both sides) is all it paints.
class Hairline : public QWidget {
public:
    explicit Hairline(const QColor &color, double thickness = 0.5, int inset = 0, QWidget *parent = nullptr);

    QColor color() const { return _color; }
    QRectF lineRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    double _thickness;
    int _inset;
};

} // namespace cv::ui
