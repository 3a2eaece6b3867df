#pragma once
// Registers the platform plugins of the desktop program, in a fixed order,
// with the registry the application library reads.

#include <QWidget>

#include "platform/in_process_multi_window.h"
#include "platform/plugin_registry.h"

namespace cv::runner {

// Window ids are counted per process; the main window is the first.
inline constexpr const char *kMainWindowId = "0";

// `mainWindow` is the top-level window the window manager plugin controls;
// `openWindow` starts further engine windows (without it none can be opened).
void registerPlatformPlugins(platform::PluginRegistry &registry, QWidget &mainWindow,
                             platform::InProcessMultiWindow::WindowOpener openWindow = {});

} // namespace cv::runner
