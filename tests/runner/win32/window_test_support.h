#pragma once
// Runs the thread's message loop in tests and reads the stub engine's events.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace cv::runner::win32::testing {

// Dispatches messages until `done` holds or ten seconds have passed (showing
// a window under wine without a window manager takes about two);
// returns whether `done` held.
bool pumpMessagesUntil(const std::function<bool()> &done);

// The stub engine's event lines since the last clear.
std::vector<std::string> engineEvents();

// The event lines that start with `prefix`.
std::vector<std::string> engineEventsStartingWith(const std::string &prefix);

// Sets an environment variable of the test process for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const char *value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string _name;
};

} // namespace cv::runner::win32::testing
