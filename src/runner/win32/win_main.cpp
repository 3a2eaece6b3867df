// The Windows executable: everything happens in runRunner (run_runner.h).
#include <windows.h>

#include "runner/win32/run_runner.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
    return cv::runner::win32::runRunner();
}
