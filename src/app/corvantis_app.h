#pragma once
// The root of the application: the layered view (pages under the overlays and
// the title bar) and the root state, which keeps the live connection in step
// with the application's lifecycle and owns the docked-console flag.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/app_lifecycle.h"
#include "app/root_layers.h"
#include "platform/multi_window_plugin.h"
#include "ui/console/debug_command_ports.h"
#include "util/lifetime_guard.h"

namespace cv::console {
class DebugCommandRunner;
}

namespace cv {

class CorvantisApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Corvantis";

    explicit CorvantisApp(QWidget *parent = nullptr);
    ~CorvantisApp() override;

    RootLayers *layers() const { return _layers; }
    bool isDockedConsoleOn() const { return _dockedConsole; }
    void setDockedConsoleOn(bool on);

    // Reacts to one lifecycle change (exposed for tests).
    void didChangeAppLifecycleState(AppLifecycleState state);

    // What the root does on the way to the foreground and back; start-up
    // fills these with the live-connection services once they exist.
    struct ForegroundActions {
        std::function<QCoro::Task<void>()> onForeground;
        std::function<void()> onBackground;
    };
    void setForegroundActions(ForegroundActions actions) { _actions = std::move(actions); }
    // Drops the live connection, waits 400 ms and opens it again (the
    // consoles' reconnect).
    void setReconnectAction(std::function<QCoro::Task<void>()> reconnect) { _reconnect = std::move(reconnect); }

    // The console's side of the root: this window's channel, the console
    // window and, from now on, a fresh docked console at each appearance.
    struct ConsoleSetup {
        // Without it there is no console window and no channel.
        std::shared_ptr<platform::MultiWindowPlugin> windows;
        QString windowId;
        // Unset: the application's installed set, read at first use.
        std::optional<console::DebugCommandPorts> commands;
    };
    void setConsole(ConsoleSetup setup);
    // Opens the console window, or shows the remembered one with fresh lines
    // and host; the docked console goes either way.
    QCoro::Task<void> openConsoleWindow();
    std::optional<QString> consoleWindowId() const { return _consoleWindowId; }

    // Runs once, after the first frame has been painted.
    void setAfterFirstFrame(std::function<void()> action) { _afterFirstFrame = std::move(action); }

signals:
    void firstFramePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _startForeground();
    void _noteFirstFrame();
    bool _onKey(QObject *watched, QEvent *event);
    void _setupMainChannel();
    static QCoro::Task<std::optional<QString>> _handleConsoleCall(CorvantisApp *self, LifetimeToken lifetime,
                                                                  platform::WindowMethodCall call);
    static QCoro::Task<void> _openConsoleWindow(CorvantisApp *self, LifetimeToken lifetime);
    static QCoro::Task<void> _pushLog(CorvantisApp *self, LifetimeToken lifetime, QString windowId, QString line);
    void _forwardLogs();
    void _forgetConsoleWindow();
    std::optional<platform::WindowController> _consoleWindow() const;
    console::DebugCommandPorts _commandPorts() const;
    console::DebugCommandRunner &_debugRunner();
    QWidget *_makeDockedConsole();

    RootLayers *_layers = nullptr;
    AppLifecycleObserver *_lifecycle = nullptr;
    ForegroundActions _actions;
    std::function<QCoro::Task<void>()> _reconnect;
    std::function<void()> _afterFirstFrame;
    bool _firstFrameSeen = false;
    bool _dockedConsole = false;
    ConsoleSetup _console;
    bool _consoleSet = false;
    std::optional<QString> _consoleWindowId;
    bool _openingConsoleWindow = false;
    std::unique_ptr<console::DebugCommandRunner> _runner;
    LifetimeGuard _lifetime;
};

} // namespace cv
