/*
 * Runs the identity form's controller over a plugin registry, to check that imagePickerFrom and
 * locationSourceFrom turn what the plugins answer, or their absence, into the results the form
 * expects. Each test registers fake plugins, builds the controller with portsOver and then acts
 * through the controller alone. Plugins are registered before the ports are made. Creating and
 * reading an identity stay with FakeServer and play no part here.
 */
#include <gtest/gtest.h>

#include "identity_fakes.h"
#include "support/fake_platform_plugins.h"
#include "support/task_runner.h"
#include "ui/identity/identity_form_controller.h"
#include "ui/identity/identity_platform.h"

namespace cv::identity {
namespace {

using test::fakePorts;
using test::FakeServer;

// The form over the plugins of `registry`, as the identity page builds it.
IdentityFormPorts portsOver(const platform::PluginRegistry &registry) {
    // Starts from the fake ports so that create and read are callable too, then replaces the two
    // that depend on plugins.
    IdentityFormPorts ports = fakePorts(std::make_shared<FakeServer>());
    ports.pickImages = imagePickerFrom(registry);
    ports.location = locationSourceFrom(registry);
    return ports;
}

// An empty latitude means that the controller must hold no coordinates after the attempt.
struct LocationCase {
    const char *name;
    std::function<void(platform::PluginRegistry &)> arrange;
    LocationShareOutcome outcome;
    std::optional<double> latitude;
};

// A position is the one way to enabled. A missing service, either kind of refusal, an unregistered
// plugin and an unavailable one all end as blocked, with the switch off.
TEST(IdentityPlatformLocation, TheGeolocationPluginGivesThePositionAndAnyLackIsBlocked) {
    // Builds the arrange step of a row: it makes a plugin, lets the row change it, then registers
    // it. The returned closure runs after this call has ended, so it holds its own copy of set.
    const auto geolocation = [](std::function<void(cv::test::FakeGeolocation &)> set) {
        return [set](platform::PluginRegistry &registry) {
            auto plugin = std::make_shared<cv::test::FakeGeolocation>();
            set(*plugin);
            registry.registerPlugin(plugin);
        };
    };
    const std::vector<LocationCase> cases = {
        {"a position", geolocation([](auto &) {}), LocationShareOutcome::enabled, 52.52},
        {"no location service", geolocation([](auto &g) { g.position = std::nullopt; }), LocationShareOutcome::blocked,
         std::nullopt},
        {"permission refused for ever",
         geolocation([](auto &g) { g.permission = platform::LocationPermission::deniedForever; }),
         LocationShareOutcome::blocked, std::nullopt},
        {"permission denied (the runner without a positioning backend)",
         geolocation([](auto &g) { g.permission = platform::LocationPermission::denied; }),
         LocationShareOutcome::blocked, std::nullopt},
        {"no plugin registered", [](platform::PluginRegistry &) {}, LocationShareOutcome::blocked, std::nullopt},
        {"registered as unavailable",
         [](platform::PluginRegistry &registry) {
             // Takes the name of the geolocation plugin without being one, so a lookup by name
             // finds an entry that still has to count as no location.
             registry.registerPlugin(std::make_shared<platform::UnavailablePlugin>(
                 QString::fromLatin1(platform::GeolocationPlugin::kName)));
         },
         LocationShareOutcome::blocked, std::nullopt},
    };
    for (const auto &c : cases) {
        // Declared before the controller, so it outlives it.
        platform::PluginRegistry registry;
        c.arrange(registry);
        const auto controller = chat::makeController<IdentityController>(portsOver(registry));
        EXPECT_EQ(cv::test::runTask(controller->setShareLocation(true)), c.outcome) << c.name;
        EXPECT_EQ(controller->shareLocation(), c.outcome == LocationShareOutcome::enabled) << c.name;
        EXPECT_EQ(controller->latitude(), c.latitude) << c.name;
        // The first row leaves the fake plugin as it is, so 52.52 and 13.405 are its default
        // position, passed on unrounded.
        if (c.latitude) EXPECT_EQ(controller->longitude(), 13.405) << c.name;
    }
}

// The request goes from the controller's location source through to the plugin, which counts it.
TEST(IdentityPlatformLocation, TheSettingsActionOpensTheSystemsLocationSettings) {
    platform::PluginRegistry registry;
    auto plugin = std::make_shared<cv::test::FakeGeolocation>();
    registry.registerPlugin(plugin);
    const auto controller = chat::makeController<IdentityController>(portsOver(registry));
    ASSERT_NE(controller->locationSource(), nullptr);
    controller->locationSource()->openLocationSettings();
    EXPECT_EQ(plugin->settingsOpened, 1);
}

TEST(IdentityPlatformPhotos, TheFileSelectorIsAskedForSeveralImagesAndFillsUpToEight) {
    platform::PluginRegistry registry;
    auto selector = std::make_shared<cv::test::FakeFileSelector>();
    registry.registerPlugin(selector);
    // One answer for each pick: five files, a cancelled dialog, then five more. Only three places
    // are left by then, so "9.png" and "10.png" are dropped.
    selector->answers = {
        {"1.png", "2.jpg", "3.webp", "4.gif", "5.bmp"}, {}, {"6.png", "7.png", "8.png", "9.png", "10.png"}};
    const auto controller = chat::makeController<IdentityController>(portsOver(registry));
    cv::test::runTask(controller->pickImages());
    cv::test::runTask(controller->pickImages()); // cancelled: nothing changes
    EXPECT_EQ(controller->images(), (QStringList{"1.png", "2.jpg", "3.webp", "4.gif", "5.bmp"}));
    cv::test::runTask(controller->pickImages());
    EXPECT_EQ(controller->images(),
              (QStringList{"1.png", "2.jpg", "3.webp", "4.gif", "5.bmp", "6.png", "7.png", "8.png"}));
    // Three entries: the cancelled pick also reached the selector, and each one asked for several
    // images.
    EXPECT_EQ(selector->requests, (QList<bool>{true, true, true}));
}

// With the selector unavailable a pick ends normally with no photos, without throwing.
TEST(IdentityPlatformPhotos, WithoutAFileSelectorNothingIsPicked) {
    platform::PluginRegistry registry;
    registry.registerPlugin(
        std::make_shared<platform::UnavailablePlugin>(QString::fromLatin1(platform::FileSelectorPlugin::kName)));
    const auto controller = chat::makeController<IdentityController>(portsOver(registry));
    cv::test::runTask(controller->pickImages());
    EXPECT_TRUE(controller->images().isEmpty());
}

} // namespace
} // namespace cv::identity
