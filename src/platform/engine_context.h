#pragma once
// What the runner hands to the application library's entry point: the view to
// build into, the window's id and argument, the plugin registry and the
// callback that tells the runner the first frame has been painted.

#include <QStringList>
#include <QWidget>
#include <functional>

#include "platform/plugin_registry.h"

namespace cv::platform {

struct EngineContext {
    // Arguments after the program name, already converted to UTF-8 text.
    QStringList arguments;
    // The top-level window's content view; the application parents its root here.
    QWidget *view = nullptr;
    // Identifies this window for the multi-window facility.
    QString windowId;
    // The window's argument ("" for the main window; "cr_debug:<id>" for the console).
    QString windowArgument;
    PluginRegistry *registrar = nullptr;
    // Call once the first frame has been painted; the runner then shows the window.
    std::function<void()> firstFrame;
};

} // namespace cv::platform

// The one exported entry point of data/app.so. Returns 0 when the
// application is running (the runner then runs the event loop), non-zero
// when it cannot start (the runner exits with that code).
using CorvantisAppMain = int (*)(cv::platform::EngineContext *context);
#define CORVANTIS_APP_ENTRY "corvantis_app_main"
