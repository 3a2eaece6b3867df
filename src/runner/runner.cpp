#include "runner/runner.h"

#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/engine_context.h"
#include "runner/app_library.h"
#include "runner/display_check.h"
#include "runner/entrypoint_arguments.h"
#include "runner/main_window.h"
#include "runner/offscreen_first_frame.h"
#include "runner/platform_plugins.h"
#include "runner/plugins/engine_window_opener.h"
#include "runner/termination_signals.h"

namespace cv::runner {

namespace {
int fail(const QString &message) {
    std::fprintf(stderr, "corvantis: %s\n", qPrintable(message));
    return 1;
}
} // namespace

int runRunner(int argc, char **argv) {
    // Copied before Qt is created; Qt gets only the program name, so every
    // argument reaches the application unchanged and none is taken as a Qt
    // option.
    const QStringList arguments = collectEntrypointArguments(argc, argv);

    if (!hasDisplayEnvironment())
        return fail(QStringLiteral("cannot open the main window: no display is available "
                                   "(neither DISPLAY nor WAYLAND_DISPLAY is set)"));

    int qtArgc = argc > 0 ? 1 : 0;
    std::unique_ptr<QApplication> application;
    {
        PlatformFailureGuard guard;
        application = std::make_unique<QApplication>(qtArgc, argv);
    }
    // The program ends when the main window goes away, not when the last
    // visible window closes (the window may be hidden to the tray).
    QApplication::setQuitOnLastWindowClosed(false);

    // Declared first so it outlives everything the application creates:
    // their code lives in the library.
    AppLibrary library(defaultAppLibraryPath());
    platform::PluginRegistry registry;
    auto window = std::make_unique<MainWindow>();
    if (!window->open()) return fail(QStringLiteral("cannot create the main window"));

    if (!library.load())
        return fail(QStringLiteral("cannot load the application library: %1").arg(library.errorString()));

    // The console window runs the same library again in a window of its own.
    registerPlatformPlugins(registry, *window, makeEngineWindowOpener(library.entry(), &registry));
    new OffscreenFirstFrame(window.get()); // owned by the window
    QObject::connect(window.get(), &MainWindow::closed, application.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);

    platform::EngineContext context;
    context.arguments = arguments;
    context.view = window->view();
    context.windowId = QString::fromLatin1(kMainWindowId);
    context.windowArgument = QString();
    context.registrar = &registry;
    QPointer<MainWindow> revealTarget = window.get();
    context.firstFrame = [revealTarget] {
        if (!revealTarget) return;
        // Shown on the window's thread, whichever thread reports the frame.
        QMetaObject::invokeMethod(revealTarget.data(), [revealTarget] {
            if (revealTarget) revealTarget->revealOnFirstFrame();
        });
    };

    // A failure escaping the entry point ends the start like a refusal,
    // with a message instead of an abort.
    int started = 1;
    try {
        started = library.entry()(&context);
    } catch (const std::exception &error) {
        return fail(QStringLiteral("the application failed to start: %1").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        return fail(QStringLiteral("the application failed to start"));
    }
    if (started != 0) return started;

    TerminationSignals terminationSignals;
    // Non-zero when the application ends the loop with a failure (a start
    // that could not finish).
    const int exitCode = QApplication::exec();
    window.reset();
    return exitCode;
}

} // namespace cv::runner
