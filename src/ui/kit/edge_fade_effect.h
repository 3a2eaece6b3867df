#pragma once
// Fades a widget and everything in it out towards its top and bottom edges,
// so a scrolled list ends softly instead of being cut at its neighbours. Each
// band is a share of the widget's height; the widget's background shows
// through where it fades.

#include <QGraphicsEffect>

namespace cv::ui {

class EdgeFadeEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit EdgeFadeEffect(double share, QObject *parent = nullptr);
    double share() const { return _share; }

protected:
    void draw(QPainter *painter) override;

private:
    double _share;
};

} // namespace cv::ui
