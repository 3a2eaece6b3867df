// The entry points of "data/capture.so" (capture_entry_points.h), opened by the runner on first use.
#include <type_traits>

#include "runner/plugins/capture/capture_entry_points.h"
#include "runner/plugins/capture/qt_audio_recorder.h"
#include "runner/plugins/capture/qt_geolocation.h"

namespace entry = cv::runner::capture_entry;

extern "C" {

__attribute__((visibility("default"))) cv::platform::AudioRecorderPlugin *corvantis_capture_make_audio_recorder() {
    return new cv::runner::QtAudioRecorder();
}

__attribute__((visibility("default"))) cv::platform::GeolocationPlugin *corvantis_capture_make_geolocation() {
    return new cv::runner::QtGeolocation();
}

} // extern "C"

// The names the runner resolves must be these functions.
static_assert(std::is_same_v<decltype(&corvantis_capture_make_audio_recorder), entry::MakeAudioRecorder>);
static_assert(std::is_same_v<decltype(&corvantis_capture_make_geolocation), entry::MakeGeolocation>);
