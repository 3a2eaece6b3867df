#pragma once
// Copies a widget's kept picture (an image at the widget's size and device
// pixel ratio) onto it inside its paintEvent, one piece of the paint region
// at a time: one copy clipped to a region of many pieces (a ring around a
// turning orbit) goes span by span, and Qt 6.4 hands long span lists to its
// thread pool, which costs more than the copy.

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace cv::ui {

void drawKeptPicture(QWidget *widget, const QRegion &region, const QImage &picture);

} // namespace cv::ui
