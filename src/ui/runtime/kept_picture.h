#pragma once
// A widget's kept picture: an image of the widget's drawing at its size and
// device pixel ratio, drawn again only when what it shows changes, and copied
// onto the widget in its paintEvent.

#include <QImage>
#include <QRegion>
#include <QSizeF>
#include <QWidget>

namespace cv::ui {

// Whether `picture` shows a `size` logical area at `ratio`; a null picture
// never does.
bool keptPictureFits(const QImage &picture, QSizeF size, qreal ratio);

// Makes `picture` a clear picture of a `size` logical area at `ratio`,
// keeping its pixels' memory when the size is already right.
void clearKeptPicture(QImage &picture, QSizeF size, qreal ratio);

// Copies `picture` onto `widget` inside its paintEvent, one piece of the
// paint region at a time: one copy clipped to a region of many pieces (a ring
// around a turning orbit) goes span by span, and Qt 6.4 hands long span lists
// to its thread pool, which costs more than the copy.
void drawKeptPicture(QWidget *widget, const QRegion &region, const QImage &picture);

} // namespace cv::ui
