/*
 * Checks that a window's title bar follows the theme value in the registry, both when it opens and
 * when the theme changes later. The tests write the current user's real value, open a Win32Window
 * and compare the dark-mode flags that RecordingSystemCalls caught from DwmSetWindowAttribute. The
 * recorder must exist before the window opens, or the first call would be missed.
 */
#include "runner/win32/title_bar_theme.h"

#include <gtest/gtest.h>

#include <optional>

#include "recording_system_calls.h"
#include "runner/win32/win32_window.h"

namespace cv::runner::win32 {
namespace {

constexpr const wchar_t *kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t *kValue = L"AppsUseLightTheme";

// Sets or removes the current user's theme value and restores it afterwards.
class ThemeValue {
public:
    ThemeValue() {
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_DWORD, nullptr, &value, &size) == ERROR_SUCCESS)
            _original = value;
    }
    ~ThemeValue() { set(_original); }
    ThemeValue(const ThemeValue &) = delete;
    ThemeValue &operator=(const ThemeValue &) = delete;

    // Static, so a test can change the value repeatedly while one ThemeValue object holds the
    // original.
    static void set(std::optional<DWORD> value) {
        if (value) {
            const DWORD data = *value;
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &data, sizeof(data));
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
    }

private:
    // Stays empty if the value did not exist; the destructor then deletes the value again instead
    // of leaving one behind.
    std::optional<DWORD> _original;
};

struct Case {
    const char *name;
    std::optional<DWORD> lightTheme;
    // The flags expected in order; empty means that the attribute is not set at all.
    std::vector<BOOL> darkMode;
};

TEST(TitleBarThemeTest, FollowsTheAppThemeAndLeavesTheDefaultWithoutIt) {
    ThemeValue restore;
    const Case cases[] = {
        {"dark apps", DWORD{0}, {TRUE}},
        {"light apps", DWORD{1}, {FALSE}},
        {"any other value is light", DWORD{2}, {FALSE}},
        {"no value", std::nullopt, {}},
    };
    for (const Case &c : cases) {
        ThemeValue::set(c.lightTheme);
        // Declared before the window and thus destroyed after it, so calls made while the window
        // goes away still reach the recorder.
        testing::RecordingSystemCalls system;
        Win32Window window;
        ASSERT_TRUE(window.open(L"", Point{10, 10}, Size{320, 240})) << c.name;
        EXPECT_EQ(system.recorded().darkMode, c.darkMode) << c.name;
        if (!c.darkMode.empty()) {
            EXPECT_EQ(system.recorded().calls.back(), "DwmSetWindowAttribute(20)") << c.name;
        }
    }
}

TEST(TitleBarThemeTest, SwitchingTheThemeWhileRunningAppliesItAgain) {
    ThemeValue restore;
    ThemeValue::set(DWORD{1});
    testing::RecordingSystemCalls system;
    Win32Window window;
    ASSERT_TRUE(window.open(L"", Point{10, 10}, Size{320, 240}));

    ThemeValue::set(DWORD{0});
    // SendMessageW returns only after the window has handled the message, so the flags can be
    // compared at once: FALSE from opening with the light theme, TRUE from the switch.
    EXPECT_EQ(SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    EXPECT_EQ(system.recorded().darkMode, (std::vector<BOOL>{FALSE, TRUE}));
}

} // namespace
} // namespace cv::runner::win32
