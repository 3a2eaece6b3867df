/*
 * Checks for a configured display and, while a guard lives, turns a fatal Qt message into a
 * printed reason and exit code 1.
 */
#include "runner/display_check.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace cv::runner {

namespace {
// Global because a Qt message handler is a plain function without state. It holds one handler, so
// guards must not overlap.
QtMessageHandler previousHandler = nullptr;

void exitOnFatal(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type != QtFatalMsg) {
        if (previousHandler) previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "corvantis: cannot open the main window: %s\n", qPrintable(message));
    std::fflush(stderr);
    // Qt is half-initialised here: leave without running its destructors.
    std::_Exit(1);
}
} // namespace

bool hasDisplayEnvironment() {
    // A variable set to an empty string counts as missing.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

PlatformFailureGuard::PlatformFailureGuard() { previousHandler = qInstallMessageHandler(exitOnFatal); }

PlatformFailureGuard::~PlatformFailureGuard() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

} // namespace cv::runner
