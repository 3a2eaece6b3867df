#pragma once
// Turns one console line into an action and a reply text. Both console
// views (docked and windowed) use it, and its completion helpers drive their
// ghost suggestion and Tab completion. Every refusal is a reply, never a throw.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/console/debug_command_ports.h"

namespace cv::console {

struct DebugCommand {
    QString name; // lower case
    QString usage;
    QString description;
    std::function<QString(const QStringList &words)> handler;
};

class DebugCommandRunner {
public:
    // `reconnect` drops the live connection and opens it again; it is started
    // and not awaited. Without `ports` the application's installed set is used.
    explicit DebugCommandRunner(std::function<void()> reconnect, std::function<void(QString)> onHostChanged = {},
                                std::function<void()> onClear = {},
                                DebugCommandPorts ports = DebugCommandPorts::installed());
    // The handlers hold the runner: it stays where it was built.
    DebugCommandRunner(const DebugCommandRunner &) = delete;
    DebugCommandRunner &operator=(const DebugCommandRunner &) = delete;

    // The reply to one line (empty for a blank line or "clear").
    QString run(const QString &line);

    const std::vector<DebugCommand> &commands() const { return _commands; }

    static QString helpText();
    // The ghost suffix completing a partly typed command name, or "".
    static QString suggestion(const QString &text);
    // (completed input or none, candidate names).
    static std::pair<std::optional<QString>, QStringList> complete(const QString &text);
    static QString _commonPrefix(const QStringList &names);

    // The command names in table order.
    static const QStringList &commandNames();

private:
    QString _host(const QStringList &words);
    QString _reconnectCommand();
    QString _tuli(const QStringList &words);
    QString _tour(const QStringList &words);
    QString _diag();

    std::function<void()> _reconnect;
    std::function<void(QString)> _onHostChanged;
    std::function<void()> _onClear;
    DebugCommandPorts _ports;
    std::vector<DebugCommand> _commands;
};

} // namespace cv::console
