#pragma once
// Replaces the runner's system-call table with recorders for the life of the
// object, so a test sees calls whose effect wine does not show.

#include <windows.h>

#include <string>
#include <vector>

#include "runner/win32/system_calls.h"

namespace cv::runner::win32::testing {

struct RecordedCalls {
    std::vector<std::string> calls;
    BOOL attachConsoleResult = FALSE;
    BOOL debuggerPresent = FALSE;
    // When set, AllocConsole is the real one; otherwise it fails.
    bool realAllocConsole = false;
    // Dark-mode values set through DwmSetWindowAttribute, per call.
    std::vector<BOOL> darkMode;
    std::vector<HWND> nonClientScaled;
};

class RecordingSystemCalls {
public:
    RecordingSystemCalls();
    ~RecordingSystemCalls();
    RecordingSystemCalls(const RecordingSystemCalls &) = delete;
    RecordingSystemCalls &operator=(const RecordingSystemCalls &) = delete;

    RecordedCalls &recorded();

private:
    SystemCalls _saved;
};

} // namespace cv::runner::win32::testing
