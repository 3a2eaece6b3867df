#pragma once
// The system calls of the runner whose effect cannot be observed from a test
// (under wine several only pretend to work). Production code calls them
// through this table; tests swap entries to record the calls.

#include <windows.h>

namespace cv::runner::win32 {

struct SystemCalls {
    BOOL(WINAPI *attachConsole)(DWORD processId);
    BOOL(WINAPI *isDebuggerPresent)();
    BOOL(WINAPI *allocConsole)();
    HRESULT(WINAPI *coInitializeEx)(LPVOID reserved, DWORD model);
    void(WINAPI *coUninitialize)();
    HRESULT(WINAPI *dwmSetWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
    FARPROC(WINAPI *getProcAddress)(HMODULE module, LPCSTR name);
};

// The table in use; starts with the real functions.
SystemCalls &systemCalls();

// The real functions, for restoring the table.
SystemCalls realSystemCalls();

} // namespace cv::runner::win32
