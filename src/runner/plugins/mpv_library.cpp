/*
 * Opens libmpv at run time and fills a table with the addresses of its functions. The outcome of
 * the first attempt is kept, null included, so a failed load is not tried again until the program
 * restarts.
 */
#include "runner/plugins/mpv_library.h"

#include <QLibrary>

namespace cv::runner {

namespace {

template <typename Call> bool resolve(QLibrary &library, const char *name, Call &call) {
    call = reinterpret_cast<Call>(library.resolve(name));
    return call != nullptr;
}

// The upper 16 bits of the API version are its major number: 0x00020003 >> 16 gives 2, and
// QLibrary then asks for that version of the library.
const MpvLibrary *load() {
    // Never unloaded: mpv's threads may outlive any one player.
    static QLibrary library(QStringLiteral("mpv"), static_cast<int>(MPV_CLIENT_API_VERSION >> 16));
    if (!library.load()) return nullptr;
    static MpvLibrary calls;
    const bool complete =
        resolve(library, "mpv_create", calls.create) && resolve(library, "mpv_initialize", calls.initialize) &&
        resolve(library, "mpv_terminate_destroy", calls.terminateDestroy) &&
        resolve(library, "mpv_set_option_string", calls.setOptionString) &&
        resolve(library, "mpv_set_property_string", calls.setPropertyString) &&
        resolve(library, "mpv_observe_property", calls.observeProperty) &&
        resolve(library, "mpv_set_wakeup_callback", calls.setWakeupCallback) &&
        resolve(library, "mpv_command", calls.command) && resolve(library, "mpv_wait_event", calls.waitEvent);
    // A table with a gap is never handed out, so callers need not check single functions.
    return complete ? &calls : nullptr;
}

} // namespace

const MpvLibrary *mpvLibrary() {
    static const MpvLibrary *const loaded = load();
    return loaded;
}

} // namespace cv::runner
