#pragma once
// Start-up checks around the windowing system, so a missing display ends the
// program with a clear message and exit code 1 instead of an abort.

namespace cv::runner {

// True when the environment names a display server or an explicit Qt
// platform (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
bool hasDisplayEnvironment();

// While alive, a fatal Qt message (Qt cannot open its platform, e.g. a
// display that does not answer) prints the reason and ends the process
// with exit code 1. Other messages go to the previous handler.
class PlatformFailureGuard {
public:
    PlatformFailureGuard();
    ~PlatformFailureGuard();
    PlatformFailureGuard(const PlatformFailureGuard &) = delete;
    PlatformFailureGuard &operator=(const PlatformFailureGuard &) = delete;
};

} // namespace cv::runner
