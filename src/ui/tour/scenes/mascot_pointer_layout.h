#pragma once
// Where the pointer parks its mascot beside a control, and the ring's shape:
// pure decisions, checked case by case.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

namespace cv::ui {

struct MascotPointerLayout {
    static constexpr double kMascotSize = 120;
    // Square-ish targets get a circular ring, the rest a rounded rectangle.
    bool circleRing = false;
    // The mascot's top-left corner at rest.
    QPointF rest;
    QPointF gaze;
    bool operator==(const MascotPointerLayout &) const = default;
};

MascotPointerLayout mascotPointerLayout(QRectF target, QSizeF screen);

// One frame of the glide: a tenth of the way towards the resting point, or
// the starting point when there is no position yet.
QPointF mascotPointerGlide(std::optional<QPointF> smoothed, QPointF start, QPointF rest);

} // namespace cv::ui
