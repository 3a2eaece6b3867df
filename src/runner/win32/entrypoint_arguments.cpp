/*
 * Turns the Windows command line into UTF-8 arguments for the engine.
 */
#include "runner/win32/entrypoint_arguments.h"

#include <windows.h>

#include <shellapi.h>

#include "runner/win32/wide_to_utf8.h"

namespace cv::runner::win32 {

std::vector<std::string> splitEntrypointArguments(const wchar_t *commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (!split) return arguments;
    // Index 0 is the program name: app.exe a "b c" yields a and b c.
    for (int i = 1; i < count; ++i)
        arguments.push_back(wideToUtf8(split[i]));
    // One call frees the pointer array and its strings, which share a single allocation.
    LocalFree(static_cast<HLOCAL>(split));
    return arguments;
}

std::vector<std::string> collectEntrypointArguments() { return splitEntrypointArguments(GetCommandLineW()); }

} // namespace cv::runner::win32
