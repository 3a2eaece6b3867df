#include "runner/win32/plugin_registration.h"

#include "platform/plugin_names.h"

namespace cv::runner::win32 {

namespace {
// No plugin has a Windows implementation yet: each registers its name as
// unavailable, so the application can tell a missing implementation from a
// missing name.
void registerUnavailable(CvPluginRegistrar *registrar) { CvPluginRegistrarRegisterUnavailable(registrar); }
} // namespace

const std::array<PluginEntry, 13> &platformPlugins() {
    namespace names = platform::names;
    static const std::array<PluginEntry, 13> plugins{{
        {names::kMultiWindow, &registerUnavailable},
        {names::kFileSelector, &registerUnavailable},
        {names::kFirebaseCore, &registerUnavailable},
        {names::kSecureStorage, &registerUnavailable},
        {names::kGeolocation, &registerUnavailable},
        {names::kNotifications, &registerUnavailable},
        {names::kAudioPlayback, &registerUnavailable},
        {names::kAudioRecorder, &registerUnavailable},
        {names::kScreen, &registerUnavailable},
        {names::kShare, &registerUnavailable},
        {names::kTray, &registerUnavailable},
        {names::kUrlLauncher, &registerUnavailable},
        {names::kWindowManager, &registerUnavailable},
    }};
    return plugins;
}

void registerPlatformPlugins(CvEngine *engine) {
    for (const PluginEntry &plugin : platformPlugins())
        plugin.registerWith(CvEngineGetRegistrarForPlugin(engine, plugin.name));
}

} // namespace cv::runner::win32
