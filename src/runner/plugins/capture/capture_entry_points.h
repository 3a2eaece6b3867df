#pragma once
// What "data/capture.so" exports: one factory per plugin, each answering a
// new plugin that the caller owns. The module is never unloaded, so its
// plugins may live as long as the process.

#include "platform/audio_recorder_plugin.h"
#include "platform/geolocation_plugin.h"

namespace cv::runner::capture_entry {

inline constexpr const char *kMakeAudioRecorder = "corvantis_capture_make_audio_recorder";
inline constexpr const char *kMakeGeolocation = "corvantis_capture_make_geolocation";

using MakeAudioRecorder = platform::AudioRecorderPlugin *(*)();
using MakeGeolocation = platform::GeolocationPlugin *(*)();

} // namespace cv::runner::capture_entry
