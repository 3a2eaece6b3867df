#pragma once
// The title bar follows the Windows app theme (dark or light).

#include <windows.h>

namespace cv::runner::win32 {

// Reads "AppsUseLightTheme" of the current user; 0 makes the window's title
// bar dark, any other value light. Without the value the title bar keeps the
// system's default.
void applyThemeFromRegistry(HWND window);

} // namespace cv::runner::win32
