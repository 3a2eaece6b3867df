/*
 * Lets tests wait for windows and read what the stub engine noted. engineEvents splits the stub's
 * text into lines, which engineEventsStartingWith filters, and ScopedEnvironment sets the
 * variables that steer the stub.
 */
#include "window_test_support.h"

#include <sstream>

#include "runner/win32/stub_engine/stub_engine_control.h"

namespace cv::runner::win32::testing {

bool pumpMessagesUntil(const std::function<bool()> &done) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (!done()) {
        if (GetTickCount64() > deadline) return false;
        MSG message;
        // Empties the queue before the condition is asked again. The deadline is checked between
        // these rounds only, so a slow message handler can overrun it.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Keeps the wait from occupying a processor core.
        Sleep(5);
    }
    return true;
}

std::vector<std::string> engineEvents() {
    std::vector<std::string> lines;
    std::istringstream stream(CvStubEngineEvents());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> engineEventsStartingWith(const std::string &prefix) {
    std::vector<std::string> matching;
    for (const std::string &line : engineEvents())
        if (line.rfind(prefix, 0) == 0) matching.push_back(line);
    return matching;
}

ScopedEnvironment::ScopedEnvironment(const char *name, const char *value) : _name(name) {
    SetEnvironmentVariableA(name, value);
}

// Removes the variable instead of bringing back an earlier value, so two live objects should not
// share a name.
ScopedEnvironment::~ScopedEnvironment() { SetEnvironmentVariableA(_name.c_str(), nullptr); }

} // namespace cv::runner::win32::testing
