#pragma once
// Haptic feedback of the kit's controls. A desktop has no haptic device, so
// the selection click does nothing unless a handler is installed (a platform
// that has one, or a test that counts the clicks).

#include <functional>

namespace cv::ui::haptics {

// Gives the selection click of the segmented selectors.
void selectionClick();
// Installs what selectionClick() does (nullptr: nothing).
void setSelectionClickHandler(std::function<void()> handler);

} // namespace cv::ui::haptics
