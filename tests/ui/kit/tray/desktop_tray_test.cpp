/*
 * Drives the desktop tray through fakes of the tray and window plugins and reads its effects from
 * the recorded menu, counters and call list. Initialising the tray sets the icon, tool tip and
 * menu, registers the tray as listener and makes closing the window hide it; the tests then act as
 * the platform by calling that listener. Without a system tray no menu is set and closing quits.
 * The last two tests cover both orders in which the tray and its plugins can be destroyed.
 */
#include <gtest/gtest.h>

#include "support/fake_window_manager.h"
#include "support/task_runner.h"
#include "ui/kit/tray/desktop_tray.h"

using namespace cv;
using platform::TrayMenuItem;

namespace {
// The task methods record their call and finish without suspending, so a test can check the result
// as soon as the listener call returns.
class FakeTray : public platform::TrayPlugin {
public:
    bool available = true;
    QList<TrayMenuItem> menu;
    QString icon, toolTip;
    int popups = 0, destroyed = 0;
    platform::TrayListener *listener = nullptr;
    bool isSystemTrayAvailable() const override { return available; }
    QCoro::Task<void> setIcon(QString path) override {
        icon = path;
        co_return;
    }
    QCoro::Task<void> setToolTip(QString tip) override {
        toolTip = tip;
        co_return;
    }
    QCoro::Task<void> setContextMenu(QList<TrayMenuItem> items) override {
        menu = items;
        co_return;
    }
    QCoro::Task<void> popUpContextMenu() override {
        ++popups;
        co_return;
    }
    QCoro::Task<void> destroy() override {
        ++destroyed;
        co_return;
    }
    void addListener(platform::TrayListener *l) override { listener = l; }
    void removeListener(platform::TrayListener *) override { listener = nullptr; }
    // The tray chooses the ids, so tests find them by key; -1 stands for a key that is not in the
    // menu.
    int idOf(const QString &key) const {
        for (const auto &item : menu)
            if (item.key == key) return item.id;
        return -1;
    }
};
} // namespace

class DesktopTrayTest : public ::testing::Test {
protected:
    // Both plugins are declared before the tray, which is built from them and so is destroyed
    // first.
    std::shared_ptr<FakeTray> trayPlugin = std::make_shared<FakeTray>();
    std::shared_ptr<test::FakeWindowManager> window = std::make_shared<test::FakeWindowManager>();
    DesktopTray tray{trayPlugin, window};
    int checks = 0;
    QCoro::Task<void> countCheck() {
        ++checks;
        co_return;
    }
    void init(bool withUpdates = true) {
        std::optional<DesktopTray::UpdateAction> action;
        if (withUpdates) action = [this] { return countCheck(); };
        // Set before init, as the header entry takes its icon from this path.
        tray.setIconPath("/icons/tray_icon.ico");
        cv::test::runTask(tray.init(action));
    }
};

TEST_F(DesktopTrayTest, MenuInOrderWithAndWithoutUpdates) {
    init();
    QStringList keys, labels;
    for (const auto &item : trayPlugin->menu) {
        keys << item.key;
        labels << item.label;
    }
    EXPECT_EQ(keys, (QStringList{"header", "", "show", "updates", "", "exit"}));
    EXPECT_EQ(labels[3], QString::fromUtf8("Check for Updates\u2026"));
    EXPECT_FALSE(trayPlugin->menu[0].enabled);
    EXPECT_EQ(trayPlugin->menu[0].iconPath, "/icons/tray_icon.ico");
    EXPECT_EQ(trayPlugin->toolTip, "Corvantis");
    EXPECT_TRUE(window->preventClose);

    // Leaving out the update action drops just that entry: 5 instead of 6.
    DesktopTray bare(std::make_shared<FakeTray>(), std::make_shared<test::FakeWindowManager>());
    cv::test::runTask(bare.init());
    EXPECT_EQ(bare.menu().size(), 5);
}

TEST_F(DesktopTrayTest, CloseHidesAndTheTrayBringsTheWindowBack) {
    init();
    window->minimized = true;
    window->close();
    EXPECT_EQ(window->calls.last(), "hide");
    window->calls.clear();
    trayPlugin->listener->onTrayIconMouseDown();
    // Restore comes first only for a minimized window; the menu click below, with the window back,
    // gives show and focus alone.
    EXPECT_EQ(window->calls, (QStringList{"restore", "show", "focus"}));
    window->calls.clear();
    trayPlugin->listener->onTrayMenuItemClick(trayPlugin->idOf("show"));
    EXPECT_EQ(window->calls, (QStringList{"show", "focus"}));
    trayPlugin->listener->onTrayIconRightMouseDown();
    EXPECT_EQ(trayPlugin->popups, 1);
    trayPlugin->listener->onTrayMenuItemClick(9999); // not in the menu
}

TEST_F(DesktopTrayTest, UpdatesRestoreFirstThenCheck) {
    init();
    trayPlugin->listener->onTrayMenuItemClick(trayPlugin->idOf("updates"));
    // init has left one call in the list, which mid(1) skips. No restore is expected, as this test
    // never minimizes the window.
    EXPECT_EQ(window->calls.mid(1), (QStringList{"show", "focus"}));
    EXPECT_EQ(checks, 1);
}

TEST_F(DesktopTrayTest, QuitAllowsCloseRemovesTheIconAndDestroysTheWindow) {
    init();
    auto *listener = trayPlugin->listener;
    window->calls.clear();
    listener->onTrayMenuItemClick(trayPlugin->idOf("exit"));
    // The close prevention from init is lifted before the window is destroyed.
    EXPECT_EQ(window->calls, (QStringList{"allow", "destroy"}));
    EXPECT_EQ(trayPlugin->destroyed, 1);
}

TEST_F(DesktopTrayTest, SecondInitChangesNothing) {
    init();
    const auto firstMenu = trayPlugin->menu;
    // A rebuild without the update action would give 5 entries, so the unchanged size shows that
    // the second call left the menu alone.
    cv::test::runTask(tray.init(std::nullopt));
    EXPECT_EQ(trayPlugin->menu.size(), firstMenu.size());
    EXPECT_EQ(tray.menu().first().id, firstMenu.first().id);
}

TEST_F(DesktopTrayTest, WithoutASystemTrayClosingQuits) {
    // Set before init, which decides by it whether closing hides or quits.
    trayPlugin->available = false;
    init();
    EXPECT_FALSE(window->preventClose);
    EXPECT_TRUE(trayPlugin->menu.isEmpty());
    ASSERT_TRUE(window->closeHandler);
    window->closeHandler();
    EXPECT_EQ(window->calls.last(), "destroy");
}

// The process-wide tray is destroyed at exit, after the registry it found its
// plugins in: its destructor must not read that registry again.
TEST(DesktopTrayLifetime, OutlivingTheRegistryTouchesNeither) {
    auto registry = std::make_unique<platform::PluginRegistry>();
    auto trayPlugin = std::make_shared<FakeTray>();
    registry->registerPlugin(trayPlugin);
    registry->registerPlugin(std::make_shared<test::FakeWindowManager>());
    platform::setPlugins(registry.get());
    // Built without plugins, so it looks them up in the current registry; setPlugins has to come
    // first.
    auto tray = std::make_unique<DesktopTray>();
    cv::test::runTask(tray->init());
    // Without this link the destructor would have no listener to take off, and the test would
    // prove nothing.
    ASSERT_EQ(trayPlugin->listener, tray.get());

    // Registry and plugins gone, the current-registry pointer left dangling,
    // as at the end of the runner.
    trayPlugin.reset();
    registry.reset();
    tray.reset();
    // Clears the dangling pointer before another test can use it.
    platform::setPlugins(nullptr);
}

TEST(DesktopTrayLifetime, StopsListeningWhenDestroyedBeforeThePlugin) {
    platform::PluginRegistry registry;
    auto trayPlugin = std::make_shared<FakeTray>();
    registry.registerPlugin(trayPlugin);
    platform::setPlugins(&registry);
    {
        DesktopTray tray;
        cv::test::runTask(tray.init());
        ASSERT_NE(trayPlugin->listener, nullptr);
    }
    // Here the plugin is still alive, so the destructor has to take its listener off; otherwise
    // the plugin would keep a pointer to a destroyed tray.
    EXPECT_EQ(trayPlugin->listener, nullptr);
    platform::setPlugins(nullptr);
}
