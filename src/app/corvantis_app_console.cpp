// The console's side of the root state: the F3 key, the channel the console
// window calls, opening that window and forwarding log lines to it, and the
// docked console.
#include <QKeyEvent>

#include "app/corvantis_app.h"
#include "data/services/core/logger.h"
#include "ui/console/debug_command_runner.h"
#include "ui/console/screen/console_log_json.h"
#include "ui/console/screen/debug_console.h"
#include "util/async.h"

namespace cv {

namespace {
constexpr const char *kConsolePrefix = "cr_debug:";

// Calls whose failure the root ignores; true when the call went through.
QCoro::Task<bool> sendIgnoringFailure(platform::WindowController target, QString method,
                                      std::optional<QString> argument) {
    try {
        co_await target.invokeMethod(std::move(method), std::move(argument));
    } catch (...) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> showIgnoringFailure(platform::WindowController target) {
    try {
        co_await target.show();
    } catch (...) {
        co_return false;
    }
    co_return true;
}
} // namespace

void CorvantisApp::setConsole(ConsoleSetup setup) {
    _console = std::move(setup);
    _consoleSet = true;
    _setupMainChannel();
}

void CorvantisApp::_setupMainChannel() {
    if (!_console.windows) {
        Logger::debug(QStringLiteral("Console channel setup failed: no multi-window facility"));
        return;
    }
    const LifetimeToken lifetime = _lifetime.token();
    _console.windows->setMethodHandler(_console.windowId, [self = this, lifetime](platform::WindowMethodCall call) {
        return _handleConsoleCall(self, lifetime, std::move(call));
    });
}

std::optional<platform::WindowController> CorvantisApp::_consoleWindow() const {
    if (!_consoleWindowId || !_console.windows) return std::nullopt;
    return platform::WindowController(_console.windows, *_consoleWindowId);
}

console::DebugCommandPorts CorvantisApp::_commandPorts() const {
    return _console.commands ? *_console.commands : console::DebugCommandPorts::installed();
}

console::DebugCommandRunner &CorvantisApp::_debugRunner() {
    if (!_runner) {
        _runner = std::make_unique<console::DebugCommandRunner>(
            [this] {
                if (_reconnect) startDetached(_reconnect(), QStringLiteral("Console reconnect"));
            },
            [this](const QString &host) {
                if (auto window = _consoleWindow())
                    startDetached(sendIgnoringFailure(*window, QStringLiteral("hostChanged"), host), QString());
            },
            std::function<void()>(), _commandPorts());
    }
    return *_runner;
}

QWidget *CorvantisApp::_makeDockedConsole() {
    return new console::DebugConsole(console::DebugConsolePorts{
        .close = [this] { setDockedConsoleOn(false); },
        .openInWindow = [this] { startDetached(openConsoleWindow(), QStringLiteral("Open console window")); },
        .reconnect = _reconnect,
        .commands = _commandPorts(),
    });
}

bool CorvantisApp::_onKey(QObject *watched, QEvent *event) {
    // Only F3 presses of this window: the console window shares the process.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->isAutoRepeat() || key->key() != Qt::Key_F3) return false;
    if (static_cast<QWidget *>(watched)->window() != window()) return false;
    if (auto consoleWindow = _consoleWindow()) {
        startDetached(showIgnoringFailure(*consoleWindow), QString());
    } else {
        setDockedConsoleOn(!_dockedConsole);
    }
    return true;
}

QCoro::Task<std::optional<QString>> CorvantisApp::_handleConsoleCall(CorvantisApp *self, LifetimeToken lifetime,
                                                                     platform::WindowMethodCall call) {
    if (!lifetime.alive()) co_return std::nullopt;
    const QString &method = call.method;
    if (method == QLatin1String("getLogs")) {
        // The buffer and forwarding from here on, in the same turn: the
        // console gets every line once.
        const QString lines = console::encodeLogLines(Logger::buffer());
        if (self->_consoleWindowId) self->_forwardLogs();
        co_return lines;
    }
    if (method == QLatin1String("getHost")) {
        const auto ports = self->_commandPorts();
        co_return ports.currentHost ? ports.currentHost() : QString();
    }
    if (method == QLatin1String("command")) {
        if (!call.argument) throw platform::WindowChannelError(QStringLiteral("command: no line given"));
        co_return self->_debugRunner().run(*call.argument);
    }
    if (method == QLatin1String("consoleDock")) {
        auto window = self->_consoleWindow();
        // Forgotten first, so lines logged meanwhile are not sent to it.
        self->_forgetConsoleWindow();
        // Closed, not hidden: docking leaves no window behind.
        if (window) co_await window->close();
        if (lifetime.alive()) self->setDockedConsoleOn(true);
        co_return std::nullopt;
    }
    if (method == QLatin1String("consoleClosed")) {
        // Only the remembered window's goodbye forgets it: a window closed by
        // docking may say goodbye after a new one was opened.
        if (!call.argument || call.argument == self->_consoleWindowId) self->_forgetConsoleWindow();
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<void> CorvantisApp::openConsoleWindow() { return _openConsoleWindow(this, _lifetime.token()); }

QCoro::Task<void> CorvantisApp::_openConsoleWindow(CorvantisApp *self, LifetimeToken lifetime) {
    if (!self->_console.windows) throw platform::WindowChannelError(QStringLiteral("No multi-window facility"));
    if (self->_openingConsoleWindow) co_return;
    if (auto window = self->_consoleWindow()) {
        // The buffer and forwarding from the same moment: nothing twice.
        const QString lines = console::encodeLogLines(Logger::buffer());
        self->_forwardLogs();
        const auto ports = self->_commandPorts();
        const QString host = ports.currentHost ? ports.currentHost() : QString();
        co_await sendIgnoringFailure(*window, QStringLiteral("refreshLogs"), lines);
        co_await sendIgnoringFailure(*window, QStringLiteral("hostChanged"), host);
        co_await window->show();
        if (lifetime.alive()) self->setDockedConsoleOn(false);
        co_return;
    }
    const auto windows = self->_console.windows;
    const QString argument = QString::fromLatin1(kConsolePrefix) + self->_console.windowId;
    self->_openingConsoleWindow = true;
    QString id;
    try {
        id = co_await windows->createWindow(argument, true);
    } catch (...) {
        if (lifetime.alive()) self->_openingConsoleWindow = false;
        throw;
    }
    if (!lifetime.alive()) co_return;
    self->_openingConsoleWindow = false;
    // Forwarding starts when the new window asks for the buffer.
    self->_consoleWindowId = id;
    co_await platform::WindowController(windows, id).show();
    if (lifetime.alive()) self->setDockedConsoleOn(false);
}

void CorvantisApp::_forwardLogs() {
    const LifetimeToken lifetime = _lifetime.token();
    Logger::setLogWindowHook([self = this, lifetime](const QString &line) {
        if (!lifetime.alive() || !self->_consoleWindowId) return;
        startDetached(_pushLog(self, lifetime, *self->_consoleWindowId, line), QString());
    });
}

QCoro::Task<void> CorvantisApp::_pushLog(CorvantisApp *self, LifetimeToken lifetime, QString windowId, QString line) {
    const platform::WindowController window(self->_console.windows, windowId);
    try {
        co_await window.invokeMethod(QStringLiteral("newLog"), line);
    } catch (...) {
        // A window that cannot take a line is gone for the root.
        if (lifetime.alive() && self->_consoleWindowId == windowId) self->_forgetConsoleWindow();
    }
}

void CorvantisApp::_forgetConsoleWindow() {
    _consoleWindowId.reset();
    Logger::clearLogWindowHook();
}

} // namespace cv
