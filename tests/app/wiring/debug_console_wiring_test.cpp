/*
 * Runs debug console commands and checks that they reach the process-wide services behind the
 * installed ports, comparing both the reply text and the resulting state. The services are
 * singletons that outlive a test, so the fixture restores the host, the preview and the ports. The
 * second test covers the match preview orbit, a single slot that several screens compete for.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "app/wiring/debug_console_wiring.h"
#include "config/app_config.h"
#include "data/services/core/injector.h"
#include "data/services/debug/match_preview_service.h"
#include "data/services/debug/offline_preview_service.h"
#include "ui/console/debug_command_runner.h"

namespace cv {
namespace {

class DebugConsoleWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        injector().reset();
        // The host commands overwrite this process-wide setting; TearDown() puts it back.
        _host = AppConfig::host();
    }
    void TearDown() override {
        AppConfig::setHost(_host);
        debug::OfflinePreviewService::instance().hide();
        // The installed hooks capture a local of the test by reference, so they must be replaced
        // once it has ended.
        console::DebugCommandPorts::install(console::DebugCommandPorts::processDefaults());
        injector().reset();
    }

private:
    QString _host;
};

TEST_F(DebugConsoleWiringTest, CommandsReachTheProcessServices) {
    int replays = 0;
    installDebugCommandPorts(injector(),
                             DebugConsoleHooks{.replayTour = [&replays] { ++replays; }, .openMascotLab = [] {}});
    int reconnects = 0;
    console::DebugCommandRunner runner([&reconnects] { ++reconnects; });

    EXPECT_EQ(runner.run(QStringLiteral("host dev")), QStringLiteral("Host → localhost  (reconnecting...)"));
    EXPECT_EQ(AppConfig::host(), QStringLiteral("localhost"));
    EXPECT_EQ(runner.run(QStringLiteral("host prod")),
              QStringLiteral("Host → ") + AppConfig::productionHost() + QStringLiteral("  (reconnecting...)"));
    EXPECT_EQ(AppConfig::host(), AppConfig::productionHost());
    EXPECT_EQ(reconnects, 2);

    // The trigger is a running counter in a singleton, so only its increase by one can be checked.
    const int before = debug::MatchPreviewService::instance().trigger();
    EXPECT_EQ(runner.run(QStringLiteral("like 2")), QStringLiteral("Match animation variant 2"));
    EXPECT_EQ(debug::MatchPreviewService::instance().trigger(), before + 1);

    EXPECT_EQ(runner.run(QStringLiteral("offline on")), QStringLiteral("No-signal preview shown (tap to dismiss)"));
    EXPECT_TRUE(debug::OfflinePreviewService::instance().shown());

    // Nothing registered yet: no navigator, no reporter, and the tour is not replayed.
    EXPECT_EQ(runner.run(QStringLiteral("tour play")), QStringLiteral("Navigator not ready"));
    EXPECT_EQ(runner.run(QStringLiteral("tuli")), QStringLiteral("Navigator not ready"));
    EXPECT_EQ(runner.run(QStringLiteral("diag")), QStringLiteral("Diagnostics reporter not ready"));
    // The missing navigator is noticed before the replay hook is called.
    EXPECT_EQ(replays, 0);
}

TEST_F(DebugConsoleWiringTest, AScreenClosingReleasesOnlyTheOrbitItRegistered) {
    auto &service = debug::MatchPreviewService::instance();
    // The widgets serve only as keys, compared by address.
    QWidget rouletteOrbit;
    QWidget chatOrbit;
    // The returned function remembers the key it registered; a null key means that its screen is
    // closing.
    auto roulette = matchPreviewOrbitAnchor();
    roulette(Qt::red, Qt::blue, &rouletteOrbit, 83);
    EXPECT_EQ(service.orbitKey(), &rouletteOrbit);

    // A chat opened over the roulette takes the preview.
    registerMatchPreviewOrbit(Qt::green, Qt::yellow, &chatOrbit, 72);
    // The slot now holds &chatOrbit, not the remembered &rouletteOrbit, so the call changes
    // neither key nor colour.
    roulette(Qt::red, Qt::blue, nullptr, 83);
    EXPECT_EQ(service.orbitKey(), &chatOrbit);
    EXPECT_EQ(service.ownColor(), QColor(Qt::green));

    unregisterMatchPreviewOrbit(&chatOrbit);
    EXPECT_FALSE(service.hasOrbit());

    // A roulette that closes after its own registration releases it.
    auto another = matchPreviewOrbitAnchor();
    another(Qt::red, Qt::blue, &rouletteOrbit, 83);
    another(Qt::red, Qt::blue, nullptr, 83);
    EXPECT_FALSE(service.hasOrbit());
    // Releasing drops the key but keeps the last size.
    EXPECT_DOUBLE_EQ(service.orbitSize(), 83);
}

} // namespace
} // namespace cv
