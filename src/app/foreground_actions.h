#pragma once
// What the root does when the application comes to the foreground (connect
// the live connection and the desktop notifications while signed in) and
// when it goes to the background (close presence and the live connection);
// and the start of the diagnostics reporter, whose errors it also receives.

#include "app/corvantis_app.h"

namespace cv {

class Injector;

CorvantisApp::ForegroundActions makeForegroundActions(Injector &locator);
// Drops the live connection, waits 400 ms and connects again.
std::function<QCoro::Task<void>()> makeReconnectAction(Injector &locator);

// Starts the diagnostics reporter without awaiting it and routes the error
// hooks' reports to it.
void startDiagnostics(Injector &locator);

} // namespace cv
