/*
 * Keeps the process-wide set of console ports in a function-local optional. Installing replaces
 * the set, and installed() hands out a copy, so a runner keeps the ports it was built with even
 * when others are installed later. With nothing installed, a new default set is built on each
 * call.
 */
#include "ui/console/debug_command_ports.h"

#include "config/app_config.h"
#include "data/services/debug/match_preview_service.h"
#include "data/services/debug/offline_preview_service.h"
#include "ui/kit/themes/time_of_day_service.h"

namespace cv::console {

namespace {
std::optional<DebugCommandPorts> &installedPorts() {
    static std::optional<DebugCommandPorts> ports;
    return ports;
}
} // namespace

DebugCommandPorts DebugCommandPorts::installed() {
    // Only the optional is tested: an installed set with empty ports is returned as it is, not
    // filled up from the defaults.
    const auto &ports = installedPorts();
    return ports ? *ports : processDefaults();
}

void DebugCommandPorts::install(DebugCommandPorts ports) { installedPorts() = std::move(ports); }

DebugCommandPorts DebugCommandPorts::processDefaults() {
    DebugCommandPorts ports;
    // The lambdas look up the configuration and the services when a command runs, not when the set
    // is built.
    ports.currentHost = [] { return AppConfig::host(); };
    ports.setHost = [](QString host) { AppConfig::setHost(host); };
    ports.productionHost = [] { return AppConfig::productionHost(); };
    ports.timeCommand = [](QStringList words) { return ui::TimeOfDayService::instance().runDebugCommand(words); };
    ports.backgroundCommand = [](QStringList words) {
        return ui::BackgroundVariantService::instance().runDebugCommand(words);
    };
    ports.likeCommand = [](QStringList words) { return debug::MatchPreviewService::instance().runDebugCommand(words); };
    ports.offlineCommand = [](QStringList words) {
        return debug::OfflinePreviewService::instance().runDebugCommand(words);
    };
    return ports;
}

} // namespace cv::console
