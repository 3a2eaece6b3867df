/*
 * Wraps one native top-level window in an object and routes its messages to virtual handlers.
 * open() creates the window hidden, with the object's address as creation parameter;
 * staticWindowProc stores that address at WM_NCCREATE and sends later messages to handleMessage.
 * Closing can start from close() or from the system, and both paths meet in WM_DESTROY. All
 * objects share one window class, registered at the first open and dropped when no object is left;
 * the counter and flag are plain variables without locking.
 */
#include "runner/win32/win32_window.h"

#include "runner/win32/dpi_scale.h"
#include "runner/win32/engine_api.h"
#include "runner/win32/resource_ids.h"
#include "runner/win32/system_calls.h"
#include "runner/win32/title_bar_theme.h"

namespace cv::runner::win32 {

namespace {
// Shared by every window object of the process.
int liveWindows = 0;
// Set only on success, so a failed registration is tried again at the next open.
bool classRegistered = false;

constexpr const wchar_t *kClassName = L"CORVANTIS_RUNNER_WINDOW";

using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);

// Scales the caption and frame with the monitor's DPI; Windows before 10
// (1607) lacks the call and keeps them unscaled.
void enableNonClientDpiScaling(HWND window) {
    // Looked up at run time, because a direct import would keep the program from starting on a
    // Windows without the function.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    const FARPROC address = systemCalls().getProcAddress(user32, "EnableNonClientDpiScaling");
    // Through void *: GCC warns on a direct cast between function types.
    // NOLINTNEXTLINE(bugprone-casting-through-void)
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(reinterpret_cast<void *>(address));
    if (enable) enable(window);
    FreeLibrary(user32);
}

bool registerWindowClass() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &Win32Window::staticWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconW(module, MAKEINTRESOURCEW(kAppIconId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush, so Windows does not erase the client area before the content paints it.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    return RegisterClassW(&windowClass) != 0;
}
} // namespace

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window() {
    // Counted down before close(), so that the last object sees zero there and unregisters the
    // class.
    --liveWindows;
    close();
}

const wchar_t *Win32Window::className() { return kClassName; }

int Win32Window::liveWindowCount() { return liveWindows; }

bool Win32Window::open(const wchar_t *title, Point origin, Size size) {
    // Reopening drops the previous window first, so an object has at most one.
    close();
    if (!classRegistered) classRegistered = registerWindowClass();

    // The unscaled origin picks the monitor, and that monitor's DPI then scales everything: at 144
    // DPI, origin 10,10 and size 1280x720 become 15,15 and 1920x1080.
    const HMONITOR monitor = MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
    const double scale = scaleForDpi(CvEngineGetDpiForMonitor(monitor));

    // Without WS_VISIBLE the window stays hidden until reveal(). The handle needs no storing here,
    // since WM_NCCREATE has already set _window before this call returns.
    const HWND window =
        CreateWindowExW(WS_EX_APPWINDOW, kClassName, title, WS_OVERLAPPEDWINDOW, scaleToPhysical(origin.x, scale),
                        scaleToPhysical(origin.y, scale), scaleToPhysical(size.width, scale),
                        scaleToPhysical(size.height, scale), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;

    applyThemeFromRegistry(window);
    return onOpened();
}

void Win32Window::close() {
    // Runs while the window still exists. DestroyWindow then sends WM_DESTROY, which calls
    // onClosing again, so overrides must tolerate a second call.
    onClosing();
    if (_window) {
        DestroyWindow(_window);
        _window = nullptr;
    }
    // Repeated here because the attempt made during WM_DESTROY comes while the window still
    // exists.
    _unregisterClassWhenUnused();
}

void Win32Window::reveal() { ShowWindow(_window, SW_SHOWNORMAL); }

RECT Win32Window::clientRect() const {
    RECT rect{};
    GetClientRect(_window, &rect);
    return rect;
}

void Win32Window::attachContent(HWND content) {
    // Remembered so that later size and activation messages can reach the content.
    _content = content;
    SetParent(content, _window);
    const RECT rect = clientRect();
    MoveWindow(content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    SetFocus(content);
}

LRESULT CALLBACK Win32Window::staticWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *owner = static_cast<Win32Window *>(create->lpCreateParams);
        // This pointer is never cleared, so the object must outlive its window; the destructor
        // ensures that by closing it.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        enableNonClientDpiScaling(window);
        owner->_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages that arrive before WM_NCCREATE find no owner yet and get the default handling.
    if (auto *owner = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return owner->handleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // Cleared at once, so that a later close() does not destroy a window the user has already
        // closed.
        _window = nullptr;
        onClosing();
        _unregisterClassWhenUnused();
        // Ends the thread's message loop, as GetMessageW returns 0 for the quit message.
        if (_quitWhenClosed) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies a rectangle already sized for the new DPI, so no scaling is applied;
        // the resize brings WM_SIZE, which refits the content.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Sizes also arrive during creation, before any content is attached.
        if (_content) {
            const RECT rect = clientRect();
            MoveWindow(_content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Activation gives focus to the top-level window, so it is passed on for keyboard input to
        // reach the content.
        if (_content) SetFocus(_content);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyThemeFromRegistry(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void Win32Window::_unregisterClassWhenUnused() {
    if (liveWindows != 0 || !classRegistered) return;
    // Fails while a window of the class is still being destroyed; the flag
    // then stays set so the next attempt (or the next open) sees the truth.
    if (UnregisterClassW(kClassName, GetModuleHandleW(nullptr))) classRegistered = false;
}

} // namespace cv::runner::win32
