#pragma once
// The program's start and end: arguments, application object, main window,
// platform plugins, the application library's entry point and the event loop.

namespace cv::runner {

// The event loop's exit code when it ends: 0 when the main window was closed
// or a termination signal arrived, the application's code when it ends the
// loop with one (a start that could not finish); 1 when there is no display, the main window
// cannot be created, the application library cannot be loaded or its entry
// point fails with an exception; the entry point's own code when it refuses
// to start.
int runRunner(int argc, char **argv);

} // namespace cv::runner
