#pragma once
// The shared corner radii and the chip decoration that give screens one look.

#include <QColor>

namespace cv::ui {

struct AppRadius {
    static constexpr double sm = 12;
    static constexpr double md = 16;
    static constexpr double lg = 20;
};

// Fill, border and corners of a box.
struct BoxDecoration {
    QColor fill;
    QColor borderColor;
    double borderWidth = 0;
    double radius = 0;
    bool operator==(const BoxDecoration &) const = default;
};

struct AppDecorations {
    // A selectable chip: the accent colour shows only when selected.
    static BoxDecoration chip(bool selected, const QColor &accent);
};

} // namespace cv::ui
