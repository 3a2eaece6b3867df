#pragma once
// Draws a picture on a worker of Qt's global thread pool and waits for it.
// Qt 6.4's raster engine hands every fill of more than about a hundred spans
// to that pool in pieces and waits for them: a layer of many thin
// antialiased strokes (orbit rings) costs more in those hand-offs than in
// drawing. A painter that already runs on a pool thread draws each fill
// itself, so the whole picture costs one hand-off.

#include <QImage>
#include <QPainter>
#include <functional>

namespace cv::ui {

// Runs `draw` with a painter on `image` and returns when it is done; on the
// calling thread when no worker is free at once.
void paintOnPool(QImage &image, const std::function<void(QPainter &)> &draw);

} // namespace cv::ui
