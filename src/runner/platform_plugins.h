#pragma once
// Registers the platform plugins of the desktop program, in a fixed order,
// with the registry the application library reads.

#include <QWidget>

#include "platform/plugin_registry.h"

namespace cv::runner {

// `mainWindow` is the top-level window the window manager plugin controls.
void registerPlatformPlugins(platform::PluginRegistry &registry, QWidget &mainWindow);

} // namespace cv::runner
