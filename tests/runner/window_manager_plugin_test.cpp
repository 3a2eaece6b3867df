/*
 * Drives a real MainWindow through QtWindowManagerPlugin and compares what the plugin reports with
 * the state of the window. The fixture joins a window, a plugin pointing to it and a spy on the
 * closed signal. Two tables run through window states and ways of closing; single tests cover the
 * title bar, colours and icons, and a plugin that outlives its window.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <vector>

#include "runner/main_window.h"
#include "runner/plugins/qt_window_manager_plugin.h"
#include "support/task_runner.h"

namespace cv::runner {
namespace {

// The order of the members matters: the plugin and the spy take the window's address, so the
// window is built first and destroyed last.
class WindowManagerPluginTest : public ::testing::Test {
protected:
    MainWindow window;
    QtWindowManagerPlugin manager{&window};
    QSignalSpy closed{&window, &MainWindow::closed};
};

TEST_F(WindowManagerPluginTest, ShowHideAndFocus) {
    EXPECT_FALSE(manager.isVisible());
    manager.show();
    EXPECT_TRUE(manager.isVisible());
    manager.focus();
    // The window system grants focus some time after the request, so it is waited for instead of
    // read at once.
    EXPECT_TRUE(test::waitUntil([&] { return manager.isFocused(); }));
    manager.hide();
    EXPECT_FALSE(manager.isVisible());
}

TEST_F(WindowManagerPluginTest, ReadyToShowCreatesTheNativeWindowButKeepsItHidden) {
    test::runTask(manager.ensureInitialized());
    test::runTask(manager.waitUntilReadyToShow());
    // Qt normally creates the native window at the first show, and windowHandle() is null until
    // then. A handle on a hidden window proves that it was created ahead of time.
    EXPECT_NE(window.windowHandle(), nullptr);
    EXPECT_FALSE(window.isVisible());
}

// One row of the state table: the steps run in order, then the three flags must match. Steps take
// the plugin interface, so member functions such as &WM::maximize and lambdas with arguments fit
// the same list.
struct StateCase {
    const char *name;
    std::vector<std::function<void(platform::WindowManagerPlugin &)>> steps;
    bool maximized;
    bool minimized;
    bool fullScreen;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StateCase &value, std::ostream *out) { *out << value.name; }

class WindowStateTest : public WindowManagerPluginTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(WindowStateTest, EndsInExpectedState) {
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        // The same window serves both rounds, so the state left by the first is cleared before the
        // steps run again.
        window.setWindowState(Qt::WindowNoState);
        window.setVisible(visible);
        for (const auto &step : GetParam().steps)
            step(manager);
        EXPECT_EQ(manager.isMaximized(), GetParam().maximized);
        EXPECT_EQ(manager.isMinimized(), GetParam().minimized);
        EXPECT_EQ(manager.isFullScreen(), GetParam().fullScreen);
        // State changes never show a hidden window.
        EXPECT_EQ(manager.isVisible(), visible);
    }
}

using WM = platform::WindowManagerPlugin;
// Restoring goes back one stage: from minimized to the maximized state before it, from maximized
// to normal. The last argument names each test after its row, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowStateTest,
    ::testing::Values(
        StateCase{"maximize", {&WM::maximize}, true, false, false},
        StateCase{"maximize_then_unmaximize", {&WM::maximize, &WM::unmaximize}, false, false, false},
        StateCase{"minimize", {&WM::minimize}, false, true, false},
        StateCase{
            "restore_minimized_returns_to_maximized", {&WM::maximize, &WM::minimize, &WM::restore}, true, false, false},
        StateCase{"restore_maximized_returns_to_normal", {&WM::maximize, &WM::restore}, false, false, false},
        StateCase{"full_screen_on", {[](WM &m) { m.setFullScreen(true); }}, false, false, true},
        StateCase{"full_screen_off",
                  {[](WM &m) { m.setFullScreen(true); }, [](WM &m) { m.setFullScreen(false); }},
                  false,
                  false,
                  false}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST_F(WindowManagerPluginTest, HidingTheTitleBarKeepsVisibilityAndPlace) {
    manager.setTitleBarHidden(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(window.isVisible()) << "must not show the window before its first frame";

    manager.show();
    const QPoint position = window.pos();
    // Qt hides a shown window when its flags change, so the plugin has to show it again, and at
    // the same position.
    manager.setTitleBarHidden(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), position);
}

// WindowSystem closes the native window directly, without going through the plugin; the other two
// are the plugin's own methods.
enum class CloseBy { Close, Destroy, WindowSystem };

struct CloseCase {
    const char *name;
    bool preventClose;
    CloseBy by;
    // If false, the window must stay open and the close handler must be called once instead.
    bool closes;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CloseCase &value, std::ostream *out) { *out << value.name; }

class CloseTest : public WindowManagerPluginTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ClosesOrReportsToHandler) {
    int handlerCalls = 0;
    manager.setCloseHandler([&] { ++handlerCalls; });
    manager.setPreventClose(GetParam().preventClose);
    EXPECT_EQ(manager.isPreventClose(), GetParam().preventClose);
    // Shown first because windowHandle() is null until a native window exists, and because only a
    // visible window can show by isVisible() whether it was closed.
    manager.show();

    switch (GetParam().by) {
    case CloseBy::Close:
        manager.close();
        break;
    case CloseBy::Destroy:
        manager.destroy();
        break;
    case CloseBy::WindowSystem:
        window.windowHandle()->close();
        break;
    }
    // Lets queued events run, so a close or report that is delivered later is counted as well.
    QCoreApplication::processEvents();

    // Exactly one of two outcomes is allowed: closed is emitted once and the handler stays silent,
    // or the handler is called once and the window stays visible.
    EXPECT_EQ(closed.count(), GetParam().closes ? 1 : 0);
    EXPECT_EQ(manager.isVisible(), !GetParam().closes);
    EXPECT_EQ(handlerCalls, GetParam().closes ? 0 : 1);
}

// Prevention stops close() and a close by the window system alike, but not destroy(), which closes
// the window in both of its rows.
INSTANTIATE_TEST_SUITE_P(Table, CloseTest,
                         ::testing::Values(CloseCase{"close_allowed", false, CloseBy::Close, true},
                                           CloseCase{"close_prevented", true, CloseBy::Close, false},
                                           CloseCase{"window_system_close_allowed", false, CloseBy::WindowSystem, true},
                                           CloseCase{"window_system_close_prevented", true, CloseBy::WindowSystem,
                                                     false},
                                           CloseCase{"destroy_ignores_prevention", true, CloseBy::Destroy, true},
                                           CloseCase{"destroy_allowed", false, CloseBy::Destroy, true}),
                         [](const ::testing::TestParamInfo<CloseCase> &info) { return std::string(info.param.name); });

TEST_F(WindowManagerPluginTest, PreventionCanBeLiftedAgain) {
    manager.setPreventClose(true);
    manager.setPreventClose(false);
    manager.show();
    manager.close();
    // No events are processed in between, so close() must have emitted closed by the time it
    // returns.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(WindowManagerPluginTest, DestroyClosesAWindowHiddenToTheTray) {
    manager.setPreventClose(true);
    manager.show();
    manager.hide();
    // The window is already hidden and closing is prevented; destroy() must still lead to one
    // closed signal, so neither state may hold it back.
    manager.destroy();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(WindowManagerPluginTest, BackgroundColour) {
    manager.setBackgroundColor(QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(window.autoFillBackground());

    // With alpha 0 the automatic fill, switched on by the opaque colour before, must go off again
    // so that the background is not painted.
    manager.setBackgroundColor(QColor(0, 0, 0, 0));
    EXPECT_EQ(window.palette().color(QPalette::Window).alpha(), 0);
    EXPECT_FALSE(window.autoFillBackground());
}

TEST_F(WindowManagerPluginTest, IconFromFileAndMissingFileKeepsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("icon.png"));
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));

    manager.setIcon(path);
    // Asserted before the keys are compared: if the file had not loaded, two empty icons would
    // have equal keys and the checks below would pass without proof.
    ASSERT_FALSE(window.windowIcon().availableSizes().isEmpty());
    const qint64 iconKey = window.windowIcon().cacheKey();
    QWidget otherWindow;
    EXPECT_EQ(otherWindow.windowIcon().cacheKey(), iconKey) << "the process's other windows carry it too";

    // A file that does not exist must leave the present icon in place instead of replacing it with
    // an empty one, so the key stays the same.
    manager.setIcon(dir.filePath(QStringLiteral("missing.ico")));
    EXPECT_EQ(window.windowIcon().cacheKey(), iconKey);
}

TEST(WindowManagerPluginWithoutWindow, DoesNothingOnceTheWindowIsGone) {
    auto window = std::make_unique<MainWindow>();
    QtWindowManagerPlugin manager(window.get());
    // From here on the plugin outlives its window. The commands must return without touching the
    // deleted object, and the queries must answer false.
    window.reset();
    manager.show();
    manager.maximize();
    manager.setTitleBarHidden(true);
    manager.setIcon(QStringLiteral("/nonexistent.ico"));
    manager.startDragging();
    manager.close();
    manager.destroy();
    EXPECT_FALSE(manager.isVisible());
    EXPECT_FALSE(manager.isMaximized());
    EXPECT_FALSE(manager.isFocused());
}

} // namespace
} // namespace cv::runner
