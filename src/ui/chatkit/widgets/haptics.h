#pragma once
// Haptic feedback requests; they do nothing where the platform has none.

#include <functional>

namespace cv::ui {

enum class Haptic { heavyImpact, mediumImpact, lightImpact, selectionClick, vibrate };

using HapticFn = std::function<void(Haptic)>;

} // namespace cv::ui
