#pragma once
// The docked developer console over the bottom of the main window: the live
// log, a feedback line with the last reply and the command input. It runs
// lines with a DebugCommandRunner of its own; each appearance is a new
// console (lines copied again from the log's buffer, empty history).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "ui/console/debug_command_ports.h"
#include "util/lifetime_guard.h"

namespace cv::console {

class ConsoleFeedbackView;
class ConsoleHeaderButton;
class ConsoleInputRow;
class ConsoleLogView;
class ConsolePanel;
class DebugCommandRunner;

struct DebugConsolePorts {
    std::function<void()> close;
    std::function<void()> openInWindow;
    // Drops the live connection, waits 400 ms and opens it again.
    std::function<QCoro::Task<void>()> reconnect;
    DebugCommandPorts commands = DebugCommandPorts::installed();
};

class DebugConsole : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 38;

    explicit DebugConsole(DebugConsolePorts ports, QWidget *parent = nullptr);
    ~DebugConsole() override;

    QStringList lines() const;
    QString feedback() const;
    ConsoleLogView *logView() const;
    ConsoleInputRow *inputRow() const;
    ConsoleHeaderButton *openInWindowButton() const { return _openInWindow; }
    ConsoleHeaderButton *closeButton() const { return _close; }
    ConsoleFeedbackView *feedbackLine() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> _reconnect(DebugConsole *self, LifetimeToken lifetime);
    DebugCommandRunner &_runner();
    void _submit(const QString &line);
    void _clear();

    DebugConsolePorts _ports;
    std::unique_ptr<DebugCommandRunner> _runnerInstance;
    std::unique_ptr<ConsolePanel> _panel;
    ConsoleHeaderButton *_openInWindow = nullptr;
    ConsoleHeaderButton *_close = nullptr;
    LifetimeGuard _lifetime;
};

} // namespace cv::console
