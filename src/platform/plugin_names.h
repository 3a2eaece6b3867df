#pragma once
// Registration names of the platform plugins, in the runner's order. Plain
// strings without Qt: the Windows runner registers by the same names.

namespace cv::platform::names {
inline constexpr const char *kMultiWindow = "multi_window";
inline constexpr const char *kFileSelector = "file_selector";
inline constexpr const char *kFirebaseCore = "firebase_core";
inline constexpr const char *kSecureStorage = "secure_storage";
inline constexpr const char *kGeolocation = "geolocation";
inline constexpr const char *kNotifications = "local_notifications";
inline constexpr const char *kAudioPlayback = "audio_playback";
inline constexpr const char *kAudioRecorder = "audio_recorder";
inline constexpr const char *kScreen = "screen_retriever";
inline constexpr const char *kShare = "share";
inline constexpr const char *kTray = "system_tray";
inline constexpr const char *kUrlLauncher = "url_launcher";
inline constexpr const char *kWindowManager = "window_manager";
} // namespace cv::platform::names
