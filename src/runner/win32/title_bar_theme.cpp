/*
 * Reads the user's app theme from the registry and passes it to the desktop window manager.
 */
#include "runner/win32/title_bar_theme.h"

#include "runner/win32/system_calls.h"

namespace cv::runner::win32 {

namespace {
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr const wchar_t *kPersonalizeKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
} // namespace

void applyThemeFromRegistry(HWND window) {
    DWORD lightTheme = 0;
    // Holds the buffer's capacity on entry; a value of another type fails the DWORD filter and
    // leaves the title bar alone.
    DWORD size = sizeof(lightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme,
                     &size) != ERROR_SUCCESS)
        return;
    // The registry value says light, the attribute says dark, so it is inverted: 0 gives TRUE, 1
    // gives FALSE.
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    systemCalls().dwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark));
}

} // namespace cv::runner::win32
