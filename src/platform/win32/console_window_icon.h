#pragma once
// The console window is a second engine window; Windows gives it the default
// icon, so the application hands it the program's own.

namespace cv::platform::win32 {

// Gives the first top-level window of class `windowClass` the executable's
// icon group 101, large and small. Without such a window nothing happens.
void applyConsoleWindowIcon(const wchar_t *windowClass);

} // namespace cv::platform::win32
