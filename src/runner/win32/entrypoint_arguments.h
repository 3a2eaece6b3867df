#pragma once
// The arguments handed to the application's entry point: the command line
// after the program name, each argument as UTF-8.

#include <string>
#include <vector>

namespace cv::runner::win32 {

// Splits `commandLine` the way Windows programs do (CommandLineToArgvW) and
// drops the program name. A command line that cannot be split gives no
// arguments; an argument that is not valid UTF-16 keeps its place as "".
std::vector<std::string> splitEntrypointArguments(const wchar_t *commandLine);

// splitEntrypointArguments of the process's own command line.
std::vector<std::string> collectEntrypointArguments();

} // namespace cv::runner::win32
