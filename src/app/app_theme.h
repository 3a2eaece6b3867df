#pragma once
// The root application's theme: dark, seeded from blue 0xFF2196F3, black page
// background and canvas. Set on the root widget, so every page, dialog and
// control inside it inherits it; pages that paint themselves keep their look.

#include <QColor>
#include <QPalette>

namespace cv {

inline constexpr QRgb kAppThemeSeed = 0xFF2196F3;

QPalette appThemePalette();

} // namespace cv
