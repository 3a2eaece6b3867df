#pragma once
// Brings the application up inside the view the runner gives it.

#include <QStringList>

#include <qcoro/qcorotask.h>

#include "platform/engine_context.h"

namespace cv {

// Exit code when the start cannot proceed (for example an invalid instance id).
inline constexpr int kStartFailedExitCode = 2;

// The synchronous part of the start: error hooks, the console branch and
// instance isolation; then begins the asynchronous rest. Returns 0 when the
// application is starting, or a non-zero exit code.
int startApplication(platform::EngineContext &context);

// The asynchronous rest of the start, in order: logger, configuration and
// preferences started; window shaping; then awaiting those; service
// registration; account bootstrap; the root application.
QCoro::Task<void> bringUp(platform::EngineContext context);

} // namespace cv
