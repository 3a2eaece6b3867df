/*
 * Computes a chip's decoration as a plain value; both states share border width and radius, so
 * selecting a chip changes only its colours.
 */
#include "ui/kit/themes/app_styles.h"

#include "ui/runtime/geometry.h"

namespace cv::ui {

BoxDecoration AppDecorations::chip(bool selected, const QColor &accent) {
    BoxDecoration decoration;
    decoration.fill = selected ? withOpacity(accent, 0.08) : whiteAt(0.10);
    decoration.borderColor = selected ? withOpacity(accent, 0.25) : argb(0x18FFFFFF);
    decoration.borderWidth = 1;
    decoration.radius = AppRadius::lg;
    return decoration;
}

} // namespace cv::ui
