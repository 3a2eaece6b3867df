/*
 * Swaps the runner's system-call table for recorders and puts the former table back at the end.
 * The constructor saves the table, resets the record and installs the functions below, which note
 * their calls there and answer with fixed or preset results. Tests read the record, and preset
 * results in it, through recorded(). There is one record for the whole process, so constructing a
 * second recorder wipes what the first has noted.
 */
#include "recording_system_calls.h"

#include <objbase.h>

namespace cv::runner::win32::testing {

namespace {
// Shared by the recorders because plain function pointers carry no object to write to.
RecordedCalls current;

BOOL WINAPI attachConsole(DWORD processId) {
    current.calls.push_back(processId == ATTACH_PARENT_PROCESS ? "AttachConsole(parent)" : "AttachConsole(other)");
    return current.attachConsoleResult;
}

BOOL WINAPI isDebuggerPresent() {
    current.calls.emplace_back("IsDebuggerPresent");
    return current.debuggerPresent;
}

// Fails unless asked for, so the test's own output streams stay where they are.
BOOL WINAPI allocConsole() {
    current.calls.emplace_back("AllocConsole");
    return current.realAllocConsole ? AllocConsole() : FALSE;
}

HRESULT WINAPI coInitializeEx(LPVOID, DWORD model) {
    current.calls.push_back(model == COINIT_APARTMENTTHREADED ? "CoInitializeEx(sta)" : "CoInitializeEx(other)");
    return S_OK;
}

void WINAPI coUninitialize() { current.calls.emplace_back("CoUninitialize"); }

HRESULT WINAPI dwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value, DWORD size) {
    current.calls.push_back("DwmSetWindowAttribute(" + std::to_string(attribute) + ")");
    // The attribute number goes into the call line, as in DwmSetWindowAttribute(20); the value is
    // kept apart, and only when it has the size of a BOOL.
    if (size == sizeof(BOOL)) current.darkMode.push_back(*static_cast<const BOOL *>(value));
    return S_OK;
}

BOOL WINAPI enableNonClientDpiScaling(HWND window) {
    current.nonClientScaled.push_back(window);
    return TRUE;
}

FARPROC WINAPI getProcAddress(HMODULE module, LPCSTR name) {
    // This one lookup is answered with a recorder, which shows the tests the window handles passed
    // to it. Other names go to the real function and leave no line.
    if (std::string(name) == "EnableNonClientDpiScaling") {
        current.calls.emplace_back("EnableNonClientDpiScaling lookup");
        // Through void *: GCC warns on a direct cast between function types.
        // NOLINTNEXTLINE(bugprone-casting-through-void)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&enableNonClientDpiScaling));
    }
    return GetProcAddress(module, name);
}
} // namespace

RecordingSystemCalls::RecordingSystemCalls() : _saved(systemCalls()) {
    // The record starts empty here, so results such as debuggerPresent must be preset after
    // construction.
    current = RecordedCalls{};
    systemCalls() = SystemCalls{
        .attachConsole = &attachConsole,
        .isDebuggerPresent = &isDebuggerPresent,
        .allocConsole = &allocConsole,
        .coInitializeEx = &coInitializeEx,
        .coUninitialize = &coUninitialize,
        .dwmSetWindowAttribute = &dwmSetWindowAttribute,
        .getProcAddress = &getProcAddress,
    };
}

RecordingSystemCalls::~RecordingSystemCalls() { systemCalls() = _saved; }

RecordedCalls &RecordingSystemCalls::recorded() { return current; }

} // namespace cv::runner::win32::testing
