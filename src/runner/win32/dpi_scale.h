#pragma once
// Logical pixels (96 DPI) to the physical pixels of a monitor.

#include <windows.h>

namespace cv::runner::win32 {

double scaleForDpi(unsigned dpi);

// value × scale, truncated toward zero.
int scaleToPhysical(int logical, double scale);

} // namespace cv::runner::win32
