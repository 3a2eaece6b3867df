#include "runner/platform_plugins.h"

#include "runner/plugins/firebase_core_plugin.h"
#include "runner/plugins/freedesktop_notifications.h"
#include "runner/plugins/keychain_secure_storage.h"
#include "runner/plugins/mpv_audio_playback.h"
#include "runner/plugins/on_demand_capture.h"
#include "runner/plugins/qt_file_selector.h"
#include "runner/plugins/qt_screen_plugin.h"
#include "runner/plugins/qt_tray_plugin.h"
#include "runner/plugins/qt_url_launcher.h"
#include "runner/plugins/qt_window_manager_plugin.h"
#include "runner/plugins/save_dialog_share.h"

namespace cv::runner {

// The order is fixed: plugins that start work on registration rely on it.
// A plugin without an implementation on this platform yet is registered as
// unavailable, so the application can tell it apart from a missing name.
void registerPlatformPlugins(platform::PluginRegistry &registry, QWidget &mainWindow,
                             platform::InProcessMultiWindow::WindowOpener openWindow) {
    namespace names = platform::names;
    // Notifications fall back to the tray icon's balloon, while there is one.
    auto tray = std::make_shared<QtTrayPlugin>();
    auto trayBalloon = std::make_shared<TrayIconBalloon>([weakTray = std::weak_ptr<QtTrayPlugin>(tray)] {
        const auto owner = weakTray.lock();
        return owner ? owner->trayIcon() : nullptr;
    });

    // Recording and the position share one module, opened at the first use of either.
    auto capture = std::make_shared<CaptureModule>();

    registry.registerPlugin(std::make_shared<platform::InProcessMultiWindow>(QString::fromLatin1(kMainWindowId),
                                                                             &mainWindow, std::move(openWindow)));
    registry.registerPlugin(std::make_shared<QtFileSelector>(&mainWindow));
    registry.registerPlugin(std::make_shared<FirebaseCorePlugin>());
    registry.registerPlugin(std::make_shared<desktop::KeychainSecureStorage>());
    registry.registerPlugin(std::make_shared<OnDemandGeolocation>(capture));
    registry.registerPlugin(std::make_shared<FreedesktopNotifications>(trayBalloon));
    registry.registerPlugin(std::make_shared<MpvAudioPlayback>());
    registry.registerPlugin(std::make_shared<OnDemandAudioRecorder>(capture));
    registry.registerPlugin(std::make_shared<QtScreenPlugin>());
    registry.registerPlugin(std::make_shared<SaveDialogShare>(&mainWindow));
    registry.registerPlugin(tray);
    registry.registerPlugin(std::make_shared<platform::QtUrlLauncher>());
    registry.registerPlugin(std::make_shared<QtWindowManagerPlugin>(&mainWindow));
}

} // namespace cv::runner
