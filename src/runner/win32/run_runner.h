#pragma once
// The program's start and end on Windows: console, COM, the main window with
// the engine, the message loop.

namespace cv::runner::win32 {

// The process's exit code: 0 when the main window has been destroyed, 1 when
// it could not be opened.
int runRunner();

} // namespace cv::runner::win32
