#pragma once
// Paths of the built programs: corvantis.exe lies beside the test program.

#include <string>

namespace cv::runner::win32::testing {

std::wstring besideTestProgram(const wchar_t *fileName);

} // namespace cv::runner::win32::testing
