/*
 * Converts 96-DPI units to monitor pixels: 144 DPI gives 1.5, turning 1280 into 1920.
 */
#include "runner/win32/dpi_scale.h"

namespace cv::runner::win32 {

double scaleForDpi(unsigned dpi) { return static_cast<double>(dpi) / 96.0; }

int scaleToPhysical(int logical, double scale) { return static_cast<int>(logical * scale); }

} // namespace cv::runner::win32
