/*
 * Tests what registerPlatformPlugins puts into an empty registry: the names and their order, the
 * availability of each plugin, and lookup by interface type. Every test builds its own window and
 * registry, and some then call a plugin to see that it really acts on the window or answers
 * queries.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/screen_plugin.h"
#include "platform/share_plugin.h"
#include "platform/window_manager_plugin.h"
#include "runner/platform_plugins.h"

namespace cv::runner {
namespace {

namespace names = platform::names;

TEST(RegisterPlatformPlugins, RegistersThirteenInFixedOrder) {
    // Declared before the registry here and in the tests below, so the window is destroyed after
    // it and outlives the registration that refers to it.
    QWidget window;
    platform::PluginRegistry registry;
    registerPlatformPlugins(registry, window);
    // List equality covers count and order, so a new, removed or moved registration has to be
    // repeated here.
    EXPECT_EQ(registry.names(),
              (QStringList{names::kMultiWindow, names::kFileSelector, names::kFirebaseCore, names::kSecureStorage,
                           names::kGeolocation, names::kNotifications, names::kAudioPlayback, names::kAudioRecorder,
                           names::kScreen, names::kShare, names::kTray, names::kUrlLauncher, names::kWindowManager}));
}

TEST(RegisterPlatformPlugins, EachNameIsRegisteredWithItsAvailability) {
    QWidget window;
    platform::PluginRegistry registry;
    registerPlatformPlugins(registry, window);
    // Implemented on this platform so far; the rest must say they are not.
    const QStringList implemented{
        names::kMultiWindow,   names::kFileSelector,  names::kFirebaseCore,  names::kSecureStorage, names::kGeolocation,
        names::kNotifications, names::kAudioPlayback, names::kAudioRecorder, names::kScreen,        names::kShare,
        names::kTray,          names::kUrlLauncher,   names::kWindowManager};
    for (const QString &name : registry.names()) {
        SCOPED_TRACE(name.toStdString());
        const auto plugin = registry.byName(name);
        // An assertion, not an expectation, because the next lines dereference the plugin.
        ASSERT_NE(plugin, nullptr);
        EXPECT_EQ(plugin->pluginName(), name);
        // Works in both directions: a listed plugin must be available, and one missing from the
        // list must report that it is not. The list now holds all thirteen names.
        EXPECT_EQ(plugin->isAvailable(), implemented.contains(name));
    }
}

TEST(RegisterPlatformPlugins, WindowManagerControlsTheGivenWindow) {
    QWidget window;
    platform::PluginRegistry registry;
    registerPlatformPlugins(registry, window);
    const auto windowManager = registry.require<platform::WindowManagerPlugin>();
    // The window starts hidden and is shown only through the plugin, which proves that the plugin
    // holds this window.
    windowManager->show();
    EXPECT_TRUE(window.isVisible());
}

TEST(RegisterPlatformPlugins, TheShareFacilityIsReachedThroughItsInterface) {
    QWidget window;
    platform::PluginRegistry registry;
    registerPlatformPlugins(registry, window);
    EXPECT_NE(registry.find<platform::SharePlugin>(), nullptr);
}

TEST(RegisterPlatformPlugins, ScreenQueriesAreAnswered) {
    QWidget window;
    platform::PluginRegistry registry;
    registerPlatformPlugins(registry, window);
    const auto screen = registry.require<platform::ScreenPlugin>();
    // Needs a Qt platform that offers at least one screen.
    EXPECT_TRUE(screen->primaryDisplay().has_value());
    EXPECT_FALSE(screen->allDisplays().isEmpty());
}

} // namespace
} // namespace cv::runner
