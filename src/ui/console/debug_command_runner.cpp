/*
 * Splits a console line into words, finds the command by its lower-cased first word and returns
 * its handler's reply. The constructor joins the static text table with an array of handlers by
 * index; the same table feeds help and completion, which therefore need no runner. Handlers reach
 * the rest of the program through ports and callbacks, each tested for being empty before it is
 * called. Commands that need a page stack or a session check for it first and answer with the
 * reason when it is missing.
 */
#include "ui/console/debug_command_runner.h"

#include <QRegularExpression>

#include <algorithm>

#include "ui/console/host_argument.h"

namespace cv::console {

namespace {
const QString kHostUsage = QStringLiteral("Usage: host <prod|dev|localhost|ip>");
const QString kNavigatorNotReady = QStringLiteral("Navigator not ready");

struct CommandText {
    const char *name;
    const char *usage;
    const char *description;
};

// The table's order is the order of lookup, of "help" and of completion.
constexpr CommandText kCommandTexts[] = {
    {"host", "host <address>", "Switch backend and reconnect"},
    {"reconnect", "reconnect", "Drop and re-establish the socket"},
    {"time", "time <night|day|auto>", "Override the time-of-day theme"},
    {"background", "background <1|2|3>", "Switch background variant"},
    {"like", "like <1-2>", "Trigger a match animation variant"},
    {"offline", "offline <on|off>", "Preview the no-signal screen"},
    {"tuli", "tuli <lab|play>", "Open the Tuli lab, or \"play\" the onboarding"},
    {"tour", "tour <play|reset>", "Play or reset the onboarding tour"},
    {"diag", "diag", "Send a test diagnostic to the server"},
    {"clear", "clear", "Clear the console output"},
    {"help", "help", "Show this command list"},
};

QString argumentAt(const QStringList &words, qsizetype index) {
    return words.size() > index ? words.at(index) : QString();
}

// A service port that is not installed yet answers nothing.
QString callOrEmpty(const std::function<QString(QStringList)> &port, const QStringList &words) {
    return port ? port(words) : QString();
}
} // namespace

DebugCommandRunner::DebugCommandRunner(std::function<void()> reconnect, std::function<void(QString)> onHostChanged,
                                       std::function<void()> onClear, DebugCommandPorts ports)
    : _reconnect(std::move(reconnect)), _onHostChanged(std::move(onHostChanged)), _onClear(std::move(onClear)),
      _ports(std::move(ports)) {
    using Handler = std::function<QString(const QStringList &)>;
    // Paired with kCommandTexts by index: a row added, moved or removed there needs the same
    // change here.
    const Handler handlers[] = {
        [this](const QStringList &words) { return _host(words); },
        [this](const QStringList &) { return _reconnectCommand(); },
        [this](const QStringList &words) { return callOrEmpty(_ports.timeCommand, words); },
        [this](const QStringList &words) { return callOrEmpty(_ports.backgroundCommand, words); },
        [this](const QStringList &words) { return callOrEmpty(_ports.likeCommand, words); },
        [this](const QStringList &words) { return callOrEmpty(_ports.offlineCommand, words); },
        [this](const QStringList &words) { return _tuli(words); },
        [this](const QStringList &words) { return _tour(words); },
        [this](const QStringList &) { return _diag(); },
        [this](const QStringList &) {
            if (_onClear) _onClear();
            return QString();
        },
        [](const QStringList &) { return helpText(); },
    };
    // Compares the counts only. Two handlers in the wrong order still compile and would answer to
    // each other's names.
    static_assert(std::size(kCommandTexts) == std::size(handlers));
    for (std::size_t i = 0; i < std::size(kCommandTexts); ++i) {
        const auto &text = kCommandTexts[i];
        _commands.push_back(DebugCommand{.name = QString::fromUtf8(text.name),
                                         .usage = QString::fromUtf8(text.usage),
                                         .description = QString::fromUtf8(text.description),
                                         .handler = handlers[i]});
    }
}

// Built once from the static table instead of _commands, so the static completion helpers can use
// it.
const QStringList &DebugCommandRunner::commandNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const auto &text : kCommandTexts)
            list.append(QString::fromUtf8(text.name));
        return list;
    }();
    return names;
}

// Handlers get the whole word list with the command itself at index 0, and arguments keep their
// case: "  TIME Night " runs "time" with {"TIME", "Night"}.
QString DebugCommandRunner::run(const QString &line) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = line.trimmed().split(whitespace);
    // Splitting an empty string gives one empty word, not an empty list, so the first word has to
    // be tested too.
    if (words.isEmpty() || words.first().isEmpty()) return QString();
    const QString name = words.first().toLower();
    const auto entry =
        std::find_if(_commands.begin(), _commands.end(), [&name](const DebugCommand &c) { return c.name == name; });
    if (entry == _commands.end()) return QStringLiteral("Unknown: ") + name + QStringLiteral(" — type help");
    return entry->handler(words);
}

// Checks the argument before touching anything, so a refused host leaves the configuration and the
// connection as they were. "host dev" stores "localhost", reports it and then reconnects.
QString DebugCommandRunner::_host(const QStringList &words) {
    if (words.size() < 2) return kHostUsage;
    // Without this port "prod" yields an empty host, which is answered with the usage text below.
    const QString production = _ports.productionHost ? _ports.productionHost() : QString();
    const auto host = hostForArgument(words.at(1), production);
    // Not a bare host[:port]: nothing switches, so the token stays with the
    // host it was going to.
    if (!host || host->isEmpty()) return kHostUsage;
    // The host is stored before the reconnect, so that a connection opened from the configuration
    // finds the new one.
    if (_ports.setHost) _ports.setHost(*host);
    if (_onHostChanged) _onHostChanged(*host);
    if (_reconnect) _reconnect();
    return QStringLiteral("Host → ") + *host + QStringLiteral("  (reconnecting...)");
}

QString DebugCommandRunner::_reconnectCommand() {
    const QString host = _ports.currentHost ? _ports.currentHost() : QString();
    if (_reconnect) _reconnect();
    return QStringLiteral("Reconnecting to ") + host + QStringLiteral("...");
}

QString DebugCommandRunner::_tuli(const QStringList &words) {
    // _tour reads only the word at index 1, so the first word merely fills its place. Any other
    // argument, or none, opens the lab.
    if (argumentAt(words, 1).toLower() == QLatin1String("play")) return _tour({words.first(), QStringLiteral("play")});
    if (!_ports.navigatorReady || !_ports.navigatorReady()) return kNavigatorNotReady;
    if (_ports.openMascotLab) _ports.openMascotLab();
    return QStringLiteral("Opening Tuli lab (type \"tuli play\" to run the onboarding)...");
}

// A bare "tour" means "play". Resetting needs neither the navigator nor a session, so it is
// handled before those checks.
QString DebugCommandRunner::_tour(const QStringList &words) {
    const QString argument = words.size() > 1 ? words.at(1).toLower() : QStringLiteral("play");
    if (argument == QLatin1String("reset")) {
        if (_ports.resetTourSeen) _ports.resetTourSeen();
        return QStringLiteral("Onboarding tour reset — shows again on next onboarding");
    }
    if (argument != QLatin1String("play")) return QStringLiteral("Usage: tour <play|reset>");
    if (!_ports.navigatorReady || !_ports.navigatorReady()) return kNavigatorNotReady;
    const std::optional<QString> token = _ports.accessToken ? _ports.accessToken() : std::nullopt;
    // An empty token counts as no session.
    if (!token || token->isEmpty()) return QStringLiteral("No active session — log in first");
    if (_ports.replayTour) _ports.replayTour();
    return QStringLiteral("Opening onboarding as a fresh install...");
}

QString DebugCommandRunner::_diag() {
    // An empty port and a port that answers false give the same reply.
    if (!_ports.reportTestDiagnostic || !_ports.reportTestDiagnostic())
        return QStringLiteral("Diagnostics reporter not ready");
    return QStringLiteral("Queued test diagnostic — flushes within ~5s when logged in. Look for "
                          "event_type=debug_test in the server log.");
}

// Pads each usage to the longest one so the descriptions line up. With "time <night|day|auto>" as
// the longest, the width is 21, and a description starts after 2 + 21 + 4 = 27 characters.
QString DebugCommandRunner::helpText() {
    qsizetype width = 0;
    for (const auto &text : kCommandTexts)
        width = std::max(width, QString::fromUtf8(text.usage).size());
    QStringList lines{QStringLiteral("COMMANDS")};
    for (const auto &text : kCommandTexts)
        lines.append(QStringLiteral("  ") + QString::fromUtf8(text.usage).leftJustified(width, QLatin1Char(' ')) +
                     QStringLiteral("    ") + QString::fromUtf8(text.description));
    return lines.join(QLatin1Char('\n'));
}

// Offers a suffix only for a single match: "re" gives "connect", while "t" fits "time", "tuli" and
// "tour" and gives nothing. A space anywhere, even a leading one, turns it off.
QString DebugCommandRunner::suggestion(const QString &text) {
    if (text.isEmpty() || text.contains(QLatin1Char(' '))) return QString();
    const QString typed = text.toLower();
    QStringList candidates;
    for (const auto &name : commandNames())
        if (name.startsWith(typed)) candidates.append(name);
    // A name already typed in full has no suffix left to show.
    if (candidates.size() != 1 || candidates.first().size() <= text.size()) return QString();
    return candidates.first().mid(text.size());
}

// Unlike suggestion(), skips leading white space, which is then missing from the completed text: "
// RE" becomes "reconnect " in lower case. Blank input lists every name without completing
// anything.
std::pair<std::optional<QString>, QStringList> DebugCommandRunner::complete(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString rest = text.mid(start);
    // A space after the first word means arguments are being typed, and those are not completed.
    if (rest.contains(QLatin1Char(' '))) return {std::nullopt, {}};
    const QString typed = rest.toLower();
    if (typed.isEmpty()) return {std::nullopt, commandNames()};
    QStringList candidates;
    for (const auto &name : commandNames())
        if (name.startsWith(typed)) candidates.append(name);
    if (candidates.isEmpty()) return {std::nullopt, {}};
    if (candidates.size() == 1) {
        // The name is complete, so the input stays unchanged and gets no trailing space.
        if (candidates.first() == typed) return {std::nullopt, candidates};
        return {candidates.first() + QLatin1Char(' '), candidates};
    }
    const QString prefix = _commonPrefix(candidates);
    // With several matches the input grows only as far as they agree. For "t" the shared prefix is
    // again "t", so just the candidates are returned.
    if (prefix.size() > typed.size()) return {prefix, candidates};
    return {std::nullopt, candidates};
}

// Shortens the first name against each following one and stops early once nothing is shared:
// "time", "tuli" and "tour" leave "t".
QString DebugCommandRunner::_commonPrefix(const QStringList &names) {
    if (names.isEmpty()) return QString();
    QString prefix = names.first();
    for (qsizetype i = 1; i < names.size() && !prefix.isEmpty(); ++i) {
        const QString &name = names.at(i);
        qsizetype shared = 0;
        while (shared < prefix.size() && shared < name.size() && prefix.at(shared) == name.at(shared))
            ++shared;
        prefix.truncate(shared);
    }
    return prefix;
}

} // namespace cv::console
