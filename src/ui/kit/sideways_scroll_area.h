#pragma once
// A scroll area for a row that only scrolls sideways: no visible bars, and
// the ordinary (vertical) mouse wheel moves it left and right.

#include <QScrollArea>

namespace cv::ui {

class SidewaysScrollArea : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace cv::ui
