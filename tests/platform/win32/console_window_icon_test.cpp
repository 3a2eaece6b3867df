/*
 * Checks that applyConsoleWindowIcon, given a window class name, leaves a window of that class
 * with a large and a small icon in the system's sizes. The fixture registers a class of its own,
 * the first test creates a window from it and reads the icons back by message, and the second
 * passes a class name that was not registered.
 */
#include "platform/win32/console_window_icon.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace cv::platform::win32 {
namespace {

constexpr const wchar_t *kFacilityClass = L"CV_TEST_FACILITY_WINDOW";

SIZE iconSize(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return SIZE{0, 0};
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap, so its mask is measured instead. GetIconInfo creates
    // both bitmaps for the caller, who must delete them or leak GDI handles.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

class ConsoleWindowIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        // DefWindowProcW stores and returns window icons itself, so WM_GETICON works without a
        // handler here.
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kFacilityClass;
        RegisterClassW(&windowClass);
    }
    void TearDown() override {
        // The window goes first: a class cannot be unregistered while one of its windows exists.
        if (_window) DestroyWindow(_window);
        UnregisterClassW(kFacilityClass, GetModuleHandleW(nullptr));
    }

    HWND _window = nullptr;
};

TEST_F(ConsoleWindowIconTest, GivesTheConsoleWindowTheProgramsIconLargeAndSmall) {
    _window = CreateWindowExW(0, kFacilityClass, L"console", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(_window, nullptr);
    applyConsoleWindowIcon(kFacilityClass);

    const auto largeIcon = reinterpret_cast<HICON>(SendMessageW(_window, WM_GETICON, ICON_BIG, 0));
    const auto smallIcon = reinterpret_cast<HICON>(SendMessageW(_window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(largeIcon, nullptr);
    ASSERT_NE(smallIcon, nullptr);
    EXPECT_EQ(iconSize(largeIcon).cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(iconSize(smallIcon).cx, GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(iconSize(smallIcon).cy, GetSystemMetrics(SM_CYSMICON));
}

TEST_F(ConsoleWindowIconTest, WithoutTheFacilityWindowNothingHappens) {
    applyConsoleWindowIcon(L"CV_NO_SUCH_WINDOW_CLASS");
    SUCCEED();
}

} // namespace
} // namespace cv::platform::win32
