#pragma once
// The program's start and end: arguments, application object, main window,
// platform plugins, the application library's entry point and the event loop.

namespace cv::runner {

// Exit code 0 after the event loop ends (the main window was closed, or a
// termination signal arrived); 1 when there is no display, the main window
// cannot be created, the application library cannot be loaded or its entry
// point fails with an exception; the entry point's own code when it refuses
// to start.
int runRunner(int argc, char **argv);

} // namespace cv::runner
