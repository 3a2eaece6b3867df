/*
 * Routes selected system calls through one replaceable table of function pointers.
 */
#include "runner/win32/system_calls.h"

#include <dwmapi.h>
#include <objbase.h>

namespace cv::runner::win32 {

SystemCalls realSystemCalls() {
    return SystemCalls{
        .attachConsole = &AttachConsole,
        .isDebuggerPresent = &IsDebuggerPresent,
        .allocConsole = &AllocConsole,
        .coInitializeEx = &CoInitializeEx,
        .coUninitialize = &CoUninitialize,
        .dwmSetWindowAttribute = &DwmSetWindowAttribute,
        .getProcAddress = &GetProcAddress,
    };
}

SystemCalls &systemCalls() {
    // Filled on the first call and returned by reference, so a swapped entry affects every later
    // call made through the table.
    static SystemCalls calls = realSystemCalls();
    return calls;
}

} // namespace cv::runner::win32
