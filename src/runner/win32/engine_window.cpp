/*
 * Ties the life of an engine view to a native window. Opening creates the controller at the client
 * size, registers the plugins, embeds the view and asks for a frame, whose callback reveals the
 * window. Closing, reopening and destruction all release the controller through
 * _destroyController.
 */
#include "runner/win32/engine_window.h"

#include "runner/win32/plugin_registration.h"

namespace cv::runner::win32 {

namespace {
// The pointer must have been passed as a Win32Window pointer, because a void pointer may only be
// cast back to the type it came from.
void revealOnFirstFrame(void *window) { static_cast<Win32Window *>(window)->reveal(); }
} // namespace

EngineWindow::EngineWindow(EngineProject project) : _project(std::move(project)) {}

// Needed although the base destructor calls close(): by then onClosing no longer dispatches to
// this class.
EngineWindow::~EngineWindow() { _destroyController(); }

bool EngineWindow::onOpened() {
    if (!Win32Window::onOpened()) return false;

    const RECT frame = clientRect();
    _destroyController();
    std::vector<const char *> argumentPointers;
    const CvEngineProject project = engineProjectView(_project, argumentPointers);
    _controller = CvViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &project);
    if (!_controller) return false;
    CvEngine *engine = CvViewControllerGetEngine(_controller);
    const HWND view = CvViewControllerGetView(_controller);
    // The controller is kept on this failure and released by the next close or the destructor.
    if (!engine || !view) return false;

    registerPlatformPlugins(engine);
    attachContent(view);
    // Hidden until then, so the window never shows an empty frame.
    CvEngineSetNextFrameCallback(engine, &revealOnFirstFrame, static_cast<Win32Window *>(this));
    CvViewControllerForceRedraw(_controller);
    return true;
}

void EngineWindow::onClosing() { _destroyController(); }

LRESULT EngineWindow::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A message the engine handles ends here, and the base class never sees it.
    if (_controller) {
        LRESULT result = 0;
        if (CvViewControllerHandleTopLevelMessage(_controller, window, message, wparam, lparam, &result)) return result;
    }
    if (message == WM_FONTCHANGE && _controller) CvEngineReloadSystemFonts(CvViewControllerGetEngine(_controller));
    return Win32Window::handleMessage(window, message, wparam, lparam);
}

void EngineWindow::_destroyController() {
    // The field is cleared first, so a message arriving during the shutdown finds no controller,
    // and a repeated call does nothing.
    CvViewController *controller = _controller;
    _controller = nullptr;
    if (controller) CvViewControllerDestroy(controller);
}

} // namespace cv::runner::win32
