#pragma once
// Registers the platform plugins of the Windows program with the engine, in
// the fixed order the application relies on.

#include <array>

#include "runner/win32/engine_api.h"

namespace cv::runner::win32 {

struct PluginEntry {
    const char *name;
    void (*registerWith)(CvPluginRegistrar *registrar);
};

// The plugins in registration order.
const std::array<PluginEntry, 13> &platformPlugins();

// For each plugin in order: the engine's registrar for its name, then its
// registration entry with that registrar.
void registerPlatformPlugins(CvEngine *engine);

} // namespace cv::runner::win32
