#pragma once
// libmpv, opened the first time a voice message is played instead of being
// linked: it pulls about two hundred shared libraries, which every start of
// the program would load although most sessions never play audio.

#include <mpv/client.h>

namespace cv::runner {

// The libmpv calls the player makes.
struct MpvLibrary {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_set_wakeup_callback) setWakeupCallback = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
};

// Loads libmpv once (of the API major the player is written for) and keeps
// it for the life of the process; null when it cannot be loaded or lacks a
// call, and then nothing plays. Safe from any thread.
const MpvLibrary *mpvLibrary();

} // namespace cv::runner
