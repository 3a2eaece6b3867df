#pragma once
// The two error hooks of the application: errors the UI toolkit reports
// (Qt critical and fatal messages) and uncaught asynchronous errors (tasks
// started without awaiting that failed). Both are logged and, once the
// diagnostics reporter exists, reported to the server.

#include <QString>
#include <functional>

namespace cv {

// Hands one error event to the diagnostics reporter when one is registered;
// before the services are registered it does nothing.
using ErrorReportSink =
    std::function<void(const QString &level, const QString &eventType, const QString &message, const QString &stack)>;
void setErrorReportSink(ErrorReportSink sink);

void reportError(const QString &level, const QString &eventType, const QString &message, const QString &stack);

// Event type of errors the UI toolkit reports.
inline constexpr const char *kFrameworkErrorEventType = "qt_error";

void handleFrameworkError(const QString &error, const QString &stack);
// Returns true: the error counts as handled.
bool handlePlatformError(const QString &error, const QString &stack);

// Installs both hooks (Qt message handler and the detached-task failure
// handler) on the first call; later calls do nothing. Qt messages from other
// threads are logged and reported on the main thread.
void installErrorHooks();

} // namespace cv
