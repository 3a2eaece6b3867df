#pragma once
// Further engine windows of the desktop program: a top-level window whose
// view runs the application library's entry point again, with that window's
// id and argument. Closing such a window destroys it and the application in
// it; the program goes on.

#include <functional>

#include "platform/engine_context.h"
#include "platform/in_process_multi_window.h"

namespace cv::runner {

using EngineEntry = std::function<int(platform::EngineContext *context)>;

// `registry` is handed to each new engine, as to the main one.
platform::InProcessMultiWindow::WindowOpener makeEngineWindowOpener(EngineEntry entry,
                                                                    platform::PluginRegistry *registry);

} // namespace cv::runner
