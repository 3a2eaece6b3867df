/*
 * Connects the debug console to the running program: it fills the command ports from the locator
 * and lets chat screens announce the orbit on which a match preview plays. The ports start from
 * the process defaults and are installed as one complete set. Their locator callbacks check the
 * registration on each call, so the console can be set up before the services, but the Injector
 * must outlive the installed ports.
 */
#include "app/wiring/debug_console_wiring.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define CV_HAS_BACKTRACE 1
#endif

#include <QWidget>

#include <cstdlib>
#include <memory>

#include "app/wiring/tour_wiring.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/debug/match_preview_service.h"
#include "data/services/diagnostics/diagnostics_reporter.h"
#include "routing/navigation_service.h"
#include "ui/console/debug_command_ports.h"

namespace cv {

namespace {

// The caller's frames, one a line (empty where the platform cannot say).
QString currentStack() {
#ifdef CV_HAS_BACKTRACE
    // At most 32 frames are kept, so a deeper stack loses its outermost callers. The innermost
    // entries belong to this function and the port that called it.
    void *frames[32];
    const int count = backtrace(frames, 32);
    char **symbols = backtrace_symbols(frames, count);
    if (!symbols) return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(QString::fromLocal8Bit(symbols[i]));
    // backtrace_symbols allocates one block for the array and its strings, so a single free
    // releases everything. It has to follow the loop, which copies each string into a QString.
    std::free(static_cast<void *>(symbols));
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}
} // namespace

void registerMatchPreviewOrbit(QColor own, QColor partner, QObject *orbit, double size) {
    debug::MatchPreviewService::instance().registerOrbit(own, partner, orbit, size);
}

void unregisterMatchPreviewOrbit(QObject *orbit) { debug::MatchPreviewService::instance().unregisterOrbit(orbit); }

std::function<void(QColor, QColor, QWidget *, double)> matchPreviewOrbitAnchor() {
    // Held through a shared_ptr so that copies of the returned function agree on the last orbit.
    // The widget itself is not owned.
    auto registered = std::make_shared<QObject *>(nullptr);
    return [registered](QColor own, QColor partner, QWidget *orbit, double size) {
        if (orbit) {
            *registered = orbit;
            registerMatchPreviewOrbit(own, partner, orbit, size);
        } else if (*registered) {
            // The closing call brings no widget, so the remembered pointer says which one to
            // remove. It is then cleared, and a second nullptr call does nothing.
            unregisterMatchPreviewOrbit(*registered);
            *registered = nullptr;
        }
    };
}

void installDebugCommandPorts(Injector &locator, DebugConsoleHooks hooks) {
    Injector *at = &locator;
    console::DebugCommandPorts ports = console::DebugCommandPorts::processDefaults();
    ports.navigatorReady = [at] {
        // Registration alone is not enough: the service can exist while its navigator is still
        // null.
        return at->isRegistered<NavigationService>() && at->get<NavigationService>()->navigator() != nullptr;
    };
    ports.accessToken = [at]() -> std::optional<QString> {
        if (!at->isRegistered<AuthService>()) return std::nullopt;
        return at->get<AuthService>()->accessTokenSync();
    };
    ports.resetTourSeen = [at] { forgetTourSeen(*at); };
    // Moved in even when empty, so an unset hook replaces whatever the defaults held for this
    // port.
    ports.replayTour = std::move(hooks.replayTour);
    ports.openMascotLab = std::move(hooks.openMascotLab);
    ports.reportTestDiagnostic = [at] {
        if (!at->isRegistered<DiagnosticsReporter>()) return false;
        at->get<DiagnosticsReporter>()->report(QStringLiteral("debug_test"), QStringLiteral("error"),
                                               QStringLiteral("Manual diagnostic test from debug console"),
                                               currentStack(), QStringLiteral("debug_test_marker"));
        // True means the report was handed to the reporter, not that it was delivered.
        return true;
    };
    console::DebugCommandPorts::install(std::move(ports));
}

} // namespace cv
