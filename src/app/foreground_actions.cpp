/*
 * Builds callbacks that look the services up in the locator each time they run, not when they are
 * made. They hold the locator by reference, so it must outlive them, including the background call
 * made as the root is destroyed. Error reports take their own path, from the hooks' sink to the
 * reporter.
 */
#include "app/foreground_actions.h"

#include "app/error_hooks.h"
#include "data/services/auth/auth_service.h"
#include "data/services/core/injector.h"
#include "data/services/diagnostics/diagnostics_reporter.h"
#include "data/services/live/web_socket_service.h"
#include "data/services/notifications/notification_service.h"
#include "data/services/presence/presence_service.h"
#include "util/async.h"

namespace cv {

namespace {
QCoro::Task<void> onForeground(Injector *locator) {
    const std::optional<QString> token = co_await locator->get<AuthService>()->accessToken();
    // No token means nobody is signed in, so neither the socket nor the notifications are started.
    if (!token) co_return;
    co_await locator->get<WebSocketService>()->connect();
    co_await locator->get<NotificationService>()->init();
}

QCoro::Task<void> reconnect(Injector *locator) {
    auto socket = locator->get<WebSocketService>();
    socket->disconnect();
    co_await delay(400);
    co_await socket->connect();
}
} // namespace

CorvantisApp::ForegroundActions makeForegroundActions(Injector &locator) {
    CorvantisApp::ForegroundActions actions;
    actions.onForeground = [&locator] { return onForeground(&locator); };
    // Also runs when the root goes away at exit, possibly after the services
    // were torn down.
    actions.onBackground = [&locator] {
        if (locator.isRegistered<PresenceService>()) locator.get<PresenceService>()->disconnect();
        if (locator.isRegistered<WebSocketService>()) locator.get<WebSocketService>()->disconnect();
    };
    return actions;
}

std::function<QCoro::Task<void>()> makeReconnectAction(Injector &locator) {
    return [&locator] { return reconnect(&locator); };
}

void startDiagnostics(Injector &locator) {
    auto reporter = locator.get<DiagnosticsReporter>();
    // The sink sits in a static, so it holds the reporter weakly and drops reports once that is
    // gone. It is set before start(), so a failing start can be reported too.
    setErrorReportSink([weak = std::weak_ptr<DiagnosticsReporter>(reporter)](
                           const QString &level, const QString &eventType, const QString &message,
                           const QString &stack) {
        // The sink gets the level first but report() takes the event type first; both are strings,
        // so a mix-up would compile.
        if (auto strong = weak.lock())
            strong->report(eventType, level, message, stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
    });
    startDetached(reporter->start(), QStringLiteral("Diagnostics start"));
}

} // namespace cv
