#pragma once
// The console in a window of its own: a second engine window of this
// process that shows the main window's log and host, sends every command
// line to the main window and can hand the console back ("Dock in app").
// It holds no service of the main application: everything goes through the
// window-to-window channel.

#include <QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "platform/multi_window_plugin.h"
#include "util/lifetime_guard.h"

namespace cv::console {

class ConsoleHeaderButton;
class ConsoleHostChip;
class ConsoleInputRow;
class ConsoleLogView;
class ConsolePanel;

// The console window's only screen, bound to its own window and the main one.
class ConsoleScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 42;

    ConsoleScreen(platform::WindowController window, const QString &mainWindowId, QWidget *parent = nullptr);
    ~ConsoleScreen() override;

    QStringList lines() const;
    QString host() const { return _host; }
    QString feedback() const;
    bool isLoading() const { return _loading; }
    ConsoleLogView *logView() const;
    ConsoleInputRow *inputRow() const;
    ConsoleHeaderButton *dockButton() const { return _dock; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<std::optional<QString>> _handleCall(ConsoleScreen *self, LifetimeToken lifetime,
                                                           platform::WindowMethodCall call);
    static QCoro::Task<void> _loadInitial(ConsoleScreen *self, LifetimeToken lifetime);
    static QCoro::Task<void> _sendCommand(ConsoleScreen *self, LifetimeToken lifetime, QString line);
    void _setHost(const QString &host);
    void _setLoading(bool loading);
    void _submit(const QString &line);

    platform::WindowController _window;
    platform::WindowController _mainWindow;
    QString _host;
    bool _loading = true;
    std::unique_ptr<ConsolePanel> _panel;
    QWidget *_spinner = nullptr;
    ConsoleHeaderButton *_dock = nullptr;
    ConsoleHostChip *_hostChip = nullptr;
    LifetimeGuard _lifetime;
};

// The whole application of the console window: dark, on 0xFF0D0D14, titled
// "Corvantis Console", with ConsoleScreen as its only screen.
class DebugConsoleWindowApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Corvantis Console";

    DebugConsoleWindowApp(platform::WindowController window, const QString &mainWindowId, QWidget *parent = nullptr);
    ConsoleScreen *screen() const { return _screen; }

private:
    ConsoleScreen *_screen;
};

} // namespace cv::console
