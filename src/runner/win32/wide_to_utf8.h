#pragma once
// UTF-16 text of the Windows API as UTF-8.

#include <string>

namespace cv::runner::win32 {

// Null gives "". Text that is not valid UTF-16 (a lone surrogate) gives ""
// rather than a replacement character, so nothing unchecked reaches the
// application.
std::string wideToUtf8(const wchar_t *text);

} // namespace cv::runner::win32
