#pragma once
// Enlarges a picture with bilinear filtering, sampling as QPainter's smooth
// transform does, on the calling thread. Qt 6.4 draws a smoothly scaled image
// span by span and hands long span lists to its thread pool in pieces: for a
// whole-window layer that is most of the cost of a step.

#include <QImage>
#include <QRect>

namespace cv::ui {

// Writes the pixels of `area` (device pixels of `large`) from `small`
// stretched over the whole of `large`. Both images are 32-bit (RGB32 or
// premultiplied ARGB32).
void enlargeSmoothly(const QImage &small, QImage &large, const QRect &area);

} // namespace cv::ui
