/*
 * Opens real Win32 windows on a stub engine and checks how EngineWindow ties the two together. The
 * stub keeps a list of events, which the tests filter by prefix to see what reached the engine and
 * in what order. Environment variables set for a scope choose the stub's DPI or make one of its
 * steps fail. The event list is shared by the whole process, so it is cleared before each test and
 * again between the rounds of some loops.
 */
#include "runner/win32/engine_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "recording_system_calls.h"
#include "runner/win32/plugin_registration.h"
#include "runner/win32/stub_engine/stub_engine_control.h"
#include "window_test_support.h"

namespace cv::runner::win32 {
namespace {

using testing::engineEvents;
using testing::engineEventsStartingWith;
using testing::pumpMessagesUntil;
using testing::ScopedEnvironment;

class EngineWindowTest : public ::testing::Test {
protected:
    void SetUp() override { CvStubEngineClearEvents(); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The window is
    // returned even when opening failed.
    static std::unique_ptr<EngineWindow> openMainWindow() {
        auto window = std::make_unique<EngineWindow>(makeEngineProject(L"data", {"--instance=2"}));
        EXPECT_TRUE(window->open(L"", Point{10, 10}, Size{1280, 720}));
        return window;
    }

    static RECT rectOf(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }
};

struct PlaceCase {
    const char *dpi;
    RECT outer;
};

TEST_F(EngineWindowTest, OpensAtTheScaledPlaceAndSizeHiddenUntilTheFirstFrame) {
    // The requested place and size are logical pixels, scaled by DPI / 96 and cut to whole pixels.
    // At 120 the scale is 1.25: 10 becomes 12.5 and then 12, and 1280 x 720 becomes 1600 x 900, so
    // the right edge is 12 + 1600 = 1612.
    const PlaceCase cases[] = {
        {"96", {10, 10, 10 + 1280, 10 + 720}},
        {"120", {12, 12, 12 + 1600, 12 + 900}},
        {"144", {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const PlaceCase &c : cases) {
        CvStubEngineClearEvents();
        // Has to be set before the window opens, since the scale is applied when it is created.
        ScopedEnvironment dpi("CV_STUB_ENGINE_DPI", c.dpi);
        auto window = openMainWindow();
        const RECT outer = rectOf(window->handle());
        EXPECT_EQ(outer.left, c.outer.left) << c.dpi;
        EXPECT_EQ(outer.top, c.outer.top) << c.dpi;
        EXPECT_EQ(outer.right, c.outer.right) << c.dpi;
        EXPECT_EQ(outer.bottom, c.outer.bottom) << c.dpi;
        // Nothing has pumped messages yet, so the first frame cannot have shown the window at this
        // point.
        EXPECT_FALSE(IsWindowVisible(window->handle())) << c.dpi;

        EXPECT_TRUE(pumpMessagesUntil([&] { return IsWindowVisible(window->handle()) != FALSE; })) << c.dpi;
        // The two events pin down the moment of showing: still hidden when the frame is reported,
        // visible right after it.
        EXPECT_EQ(engineEventsStartingWith("frame"), (std::vector<std::string>{"frame window=hidden"})) << c.dpi;
        EXPECT_EQ(engineEventsStartingWith("after-frame"), (std::vector<std::string>{"after-frame window=visible"}))
            << c.dpi;
    }
}

TEST_F(EngineWindowTest, StartsTheEngineOnTheDataFolderWithTheArguments) {
    auto window = openMainWindow();
    // The 1280 x 720 of the window include its frame and title bar, so the size given to the
    // engine is read from the client area.
    const RECT client = window->clientRect();
    EXPECT_EQ(
        engineEventsStartingWith("create"),
        (std::vector<std::string>{"create " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
                                  " assets=data\\assets icu=data\\icudtl.dat app=data\\app.so args=[--instance=2]"}));
}

TEST_F(EngineWindowTest, RegistersTheThirteenPluginsInOrderBeforeTheFirstFrame) {
    auto window = openMainWindow();
    std::vector<std::string> expected;
    for (const char *name : {"multi_window", "file_selector", "firebase_core", "secure_storage", "geolocation",
                             "local_notifications", "audio_playback", "audio_recorder", "screen_retriever", "share",
                             "system_tray", "url_launcher", "window_manager"}) {
        // The pairs are expected to alternate: each plugin asks for its registrar and reports
        // itself unavailable before the next one begins.
        expected.push_back(std::string("registrar ") + name);
        expected.push_back(std::string("unavailable ") + name);
    }
    std::vector<std::string> registrations;
    // Keeps only these two kinds of event, in their order. No messages are pumped in this test, so
    // they must all come from opening the window.
    for (const std::string &line : engineEvents())
        if (line.rfind("registrar ", 0) == 0 || line.rfind("unavailable ", 0) == 0) registrations.push_back(line);
    EXPECT_EQ(registrations, expected);
    EXPECT_EQ(platformPlugins().size(), 13u);
}

TEST_F(EngineWindowTest, ViewFillsTheClientAreaAndFollowsItsSize) {
    auto window = openMainWindow();
    // The engine's view is the window's first child.
    const HWND view = GetWindow(window->handle(), GW_CHILD);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetParent(view), window->handle());

    auto expectViewFillsClient = [&](const char *when) {
        RECT client = window->clientRect();
        RECT viewRect{};
        GetClientRect(view, &viewRect);
        EXPECT_EQ(viewRect.right, client.right) << when;
        EXPECT_EQ(viewRect.bottom, client.bottom) << when;
    };
    expectViewFillsClient("after open");
    // With SWP_NOMOVE the two zeros are ignored and only the outer size changes. The window gets
    // its size message before the call returns, so no pumping is needed.
    SetWindowPos(window->handle(), nullptr, 0, 0, 800, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectViewFillsClient("after resize");

    // Clears the focus first, so that finding it on the view can only be the work of the
    // activation message.
    SetFocus(nullptr);
    EXPECT_EQ(SendMessageW(window->handle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(GetFocus(), view) << "activating the window focuses the view";
}

TEST_F(EngineWindowTest, MovesToTheRectangleWindowsSuggestsOnADpiChange) {
    auto window = openMainWindow();
    // The place differs from the window's own scaled one, which would be 15, 15 at 144 DPI. Only
    // using the rectangle from the message gives 100, 50.
    RECT suggested{100, 50, 100 + 1920, 50 + 1080};
    EXPECT_EQ(SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)),
              0);
    const RECT outer = rectOf(window->handle());
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 50);
    EXPECT_EQ(outer.right - outer.left, 1920);
    EXPECT_EQ(outer.bottom - outer.top, 1080);
}

TEST_F(EngineWindowTest, OffersEveryMessageToTheEngineFirst) {
    auto window = openMainWindow();
    // The stub claims this message, and its result has to come back to the sender unchanged.
    EXPECT_EQ(SendMessageW(window->handle(), CV_STUB_HANDLED_MESSAGE, 0, 0), CV_STUB_HANDLED_RESULT);
    EXPECT_EQ(engineEventsStartingWith("handled-top-level-message").size(), 1u);

    SendMessageW(window->handle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(engineEventsStartingWith("reload-fonts").size(), 1u);
}

TEST_F(EngineWindowTest, AsksForNonClientDpiScalingWhenCreated) {
    // Has to exist before the window does, because the request is made while the window is being
    // created.
    testing::RecordingSystemCalls system;
    auto window = openMainWindow();
    EXPECT_EQ(system.recorded().nonClientScaled, (std::vector<HWND>{window->handle()}));
}

TEST_F(EngineWindowTest, DestroyingTheWindowShutsTheEngineDownAndEndsTheLoopOnlyWhenAsked) {
    // The order matters: a quit message left over from the first round would be found in the
    // second, which expects none.
    for (const bool quit : {true, false}) {
        CvStubEngineClearEvents();
        auto window = openMainWindow();
        window->setQuitWhenClosed(quit);
        // The destroy message is handled before this call returns, so its effects can be checked
        // at once.
        DestroyWindow(window->handle());
        EXPECT_EQ(engineEventsStartingWith("destroy").size(), 1u) << quit;
        EXPECT_EQ(window->handle(), nullptr) << quit;
        MSG message;
        // Looks for WM_QUIT alone and removes it, so that it cannot end a message loop in a later
        // test.
        EXPECT_EQ(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quit);

        // The object outlives its window here. Its destructor must notice that the engine is
        // already gone and not shut it down a second time.
        window.reset();
        EXPECT_EQ(engineEventsStartingWith("destroy").size(), 1u) << "the engine is shut down once";
    }
}

TEST_F(EngineWindowTest, WindowClassGoesWithTheLastWindowObjectAndComesBack) {
    WNDCLASSEXW info{};
    // GetClassInfoExW requires the structure's size to be filled in.
    info.cbSize = sizeof(info);
    auto window = openMainWindow();
    EXPECT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::className(), &info));
    EXPECT_NE(info.hIcon, nullptr) << "the class carries the program's icon";
    window.reset();
    // The count covers the whole process, so a window object kept alive by another test would
    // break this check and the next.
    EXPECT_EQ(Win32Window::liveWindowCount(), 0);
    EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::className(), &info));

    auto again = openMainWindow();
    EXPECT_NE(again->handle(), nullptr);
}

TEST_F(EngineWindowTest, OpenFailsWithoutEngineOrView) {
    for (const char *failure : {"create", "view"}) {
        // Each round makes one step of the stub fail, engine creation or its view. open() must
        // report false, and the window object is then destroyed in that half-open state.
        ScopedEnvironment fail("CV_STUB_ENGINE_FAIL", failure);
        EngineWindow window(makeEngineProject(L"data", {}));
        EXPECT_FALSE(window.open(L"", Point{10, 10}, Size{1280, 720})) << failure;
    }
}

} // namespace
} // namespace cv::runner::win32
