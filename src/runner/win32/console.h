#pragma once
// Where the runner's diagnostic output goes: the console of the program that
// started it, or, when started normally under a debugger, a console of its own.

namespace cv::runner::win32 {

// Attaches to the parent's console; when there is none and a debugger is
// present, opens a new one (attachDebugConsole). Otherwise no console exists.
void attachParentOrDebugConsole();

// Opens a new console and points standard output and standard error at it.
// Nothing happens when no console can be allocated.
void attachDebugConsole();

} // namespace cv::runner::win32
