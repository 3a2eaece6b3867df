/*
 * Finds a window by its class and sends it the large and small icons loaded from the running
 * executable's resources.
 */
#include "platform/win32/console_window_icon.h"

#include <windows.h>

namespace cv::platform::win32 {

namespace {
// The runner's icon group.
constexpr int kAppIconId = 101;
} // namespace

void applyConsoleWindowIcon(const wchar_t *windowClass) {
    const HWND window = FindWindowW(windowClass, nullptr);
    if (!window) return;
    const HINSTANCE module = GetModuleHandleW(nullptr);
    // LR_SHARED leaves the icon owned by the system, so it stays valid after this function returns
    // and must not be destroyed here.
    const auto largeIcon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    const auto smallIcon =
        static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    // Each size is sent on its own, so one that fails to load does not hold back the other.
    if (largeIcon) SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon));
    if (smallIcon) SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
}

} // namespace cv::platform::win32
