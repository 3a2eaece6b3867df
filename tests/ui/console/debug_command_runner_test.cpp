/*
 * Feeds typed lines to the console's command runner and checks the reply text together with the
 * effects that reach the outside. Recorder stands in for the application: its ports log calls and
 * hold the host, session and readiness state, and its runner passes in the reconnect, host-changed
 * and clear actions. The table-driven run tests build a new Recorder per row, so a host switch in
 * one row cannot change the next. Other tests call the parsing, help and completion helpers
 * directly, without a recorder. The last test installs no ports and reaches process-wide services,
 * so it has to undo what it switches on.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "config/app_config.h"
#include "data/services/debug/offline_preview_service.h"
#include "ui/console/debug_command_runner.h"
#include "ui/console/host_argument.h"

using namespace cv::console;

namespace {

// Ports that record what the commands reached.
struct Recorder {
    // Plays the part of the stored configuration: currentHost reads it and setHost overwrites it,
    // so its value after a run shows whether the command switched hosts.
    QString host = QStringLiteral("api.example.org");
    QStringList calls;
    bool navigatorReady = true;
    // An empty optional stands for a signed-out user; the refusal test resets it to get the "No
    // active session" reply.
    std::optional<QString> token = QStringLiteral("t0k3n");
    bool reporter = true;
    int reconnects = 0;
    QStringList hostChanges;
    int clears = 0;

    // The lambdas capture this Recorder by address, so it must stay where it is and outlive any
    // runner built from these ports.
    DebugCommandPorts ports() {
        DebugCommandPorts p;
        p.currentHost = [this] { return host; };
        p.setHost = [this](QString h) { host = h; };
        p.productionHost = [] { return QStringLiteral("api.example.org"); };
        // Makes one recording stub per service. The words are logged as received, joined by
        // commas: the line "LIKE 2" gives "like:LIKE,2", which shows that the service gets the
        // command word too, in the user's own case. Capturing the bare name pointer is fine
        // because string literals live as long as the program.
        auto service = [this](const char *name) {
            return [this, name](QStringList words) {
                calls.append(QString::fromLatin1(name) + QLatin1Char(':') + words.join(QLatin1Char(',')));
                return QString::fromLatin1(name) + QStringLiteral(" reply");
            };
        };
        p.timeCommand = service("time");
        p.backgroundCommand = service("background");
        p.likeCommand = service("like");
        p.offlineCommand = service("offline");
        p.navigatorReady = [this] { return navigatorReady; };
        p.accessToken = [this] { return token; };
        p.resetTourSeen = [this] { calls.append(QStringLiteral("resetTourSeen")); };
        p.replayTour = [this] { calls.append(QStringLiteral("replayTour")); };
        p.openMascotLab = [this] { calls.append(QStringLiteral("openMascotLab")); };
        // The returned flag is what the runner's answer depends on: true gives the "Queued" text,
        // false gives "Diagnostics reporter not ready" and leaves no entry in calls.
        p.reportTestDiagnostic = [this] {
            if (reporter) calls.append(QStringLiteral("diag"));
            return reporter;
        };
        return p;
    }

    // The three actions are, in order, reconnect, host changed and clear. They write to this
    // Recorder through its address, so returning the runner by value is fine as long as the
    // Recorder stays alive in the caller.
    DebugCommandRunner runner() {
        return DebugCommandRunner([this] { ++reconnects; }, [this](QString h) { hostChanges.append(h); },
                                  [this] { ++clears; }, ports());
    }
};

const QString kHostUsage = QStringLiteral("Usage: host <prod|dev|localhost|ip>");
const QString kLab = QStringLiteral("Opening Tuli lab (type \"tuli play\" to run the onboarding)...");
const QString kPlay = QStringLiteral("Opening onboarding as a fresh install...");
const QString kDiagQueued = QStringLiteral("Queued test diagnostic — flushes within ~5s when logged in. Look for "
                                           "event_type=debug_test in the server log.");

} // namespace

TEST(DebugCommandRunner, RepliesAndEffectsPerLine) {
    struct Case {
        const char *line;
        QString reply;
        QStringList calls; // what the ports saw
        QString host;      // the configuration's host afterwards
        // Counts reconnects separately from the host, because "host prod" and "reconnect" both
        // leave the host at its starting value and yet must reconnect once.
        int reconnects;
    };
    // Must equal Recorder's initial host, since rows that switch nothing expect to find it
    // unchanged.
    const QString prod = QStringLiteral("api.example.org");
    const Case cases[] = {
        {"", "", {}, prod, 0},
        {"   \t ", "", {}, prod, 0},
        {"hostx", "Unknown: hostx — type help", {}, prod, 0},
        {"  FooBar baz", "Unknown: foobar — type help", {}, prod, 0},
        {"host", kHostUsage, {}, prod, 0},
        {"Host DEV", "Host → localhost  (reconnecting...)", {}, "localhost", 1},
        {"host localhost", "Host → localhost  (reconnecting...)", {}, "localhost", 1},
        {"host prod", "Host → api.example.org  (reconnecting...)", {}, prod, 1},
        {"host 192.168.1.20:8080 extra", "Host → 192.168.1.20:8080  (reconnecting...)", {}, "192.168.1.20:8080", 1},
        {"host MyServer", "Host → MyServer  (reconnecting...)", {}, "MyServer", 1},
        {"reconnect", "Reconnecting to api.example.org...", {}, prod, 1},
        {"time night", "time reply", {"time:time,night"}, prod, 0},
        {"background 3", "background reply", {"background:background,3"}, prod, 0},
        {"LIKE 2", "like reply", {"like:LIKE,2"}, prod, 0},
        {"offline", "offline reply", {"offline:offline"}, prod, 0},
        {"tuli", kLab, {"openMascotLab"}, prod, 0},
        {"tuli lab", kLab, {"openMascotLab"}, prod, 0},
        {"tuli xyz", kLab, {"openMascotLab"}, prod, 0},
        {"tuli PLAY", kPlay, {"replayTour"}, prod, 0},
        {"tour", kPlay, {"replayTour"}, prod, 0},
        {"tour play", kPlay, {"replayTour"}, prod, 0},
        {"tour RESET", "Onboarding tour reset — shows again on next onboarding", {"resetTourSeen"}, prod, 0},
        {"tour later", "Usage: tour <play|reset>", {}, prod, 0},
        {"diag", kDiagQueued, {"diag"}, prod, 0},
        {"clear", "", {}, prod, 0},
        {"  HELP  ", DebugCommandRunner::helpText(), {}, prod, 0},
    };
    for (const auto &c : cases) {
        // Built inside the loop on purpose: after "host dev" a shared recorder would still hold
        // localhost and one reconnect, and later rows that expect the production host and zero
        // would fail.
        Recorder recorder;
        auto runner = recorder.runner();
        EXPECT_EQ(runner.run(QString::fromUtf8(c.line)), c.reply) << c.line;
        EXPECT_EQ(recorder.calls, c.calls) << c.line;
        EXPECT_EQ(recorder.host, c.host) << c.line;
        EXPECT_EQ(recorder.reconnects, c.reconnects) << c.line;
    }
}

// Fixes the order of a host switch: the host is stored, the owner is told, and then the reconnect
// starts. A reconnect that ran earlier would still use the old address.
TEST(DebugCommandRunner, HostSwitchTellsTheOwnerBeforeReconnecting) {
    Recorder recorder;
    QStringList order;
    // Reads the recorder's host at the moment of the call, so "reconnect:localhost" can only
    // appear if setHost has already run.
    DebugCommandRunner runner([&] { order.append(QStringLiteral("reconnect:") + recorder.host); },
                              [&](QString host) { order.append(QStringLiteral("changed:") + host); }, {},
                              recorder.ports());
    runner.run(QStringLiteral("host dev"));
    EXPECT_EQ(order, (QStringList{"changed:localhost", "reconnect:localhost"}));
}

TEST(DebugCommandRunner, ClearCallsTheOwnerOnly) {
    Recorder recorder;
    auto runner = recorder.runner();
    // The reply is empty whether or not anything was cleared, so the counter checked next is the
    // real evidence that the owner's action ran.
    EXPECT_EQ(runner.run(QStringLiteral("clear")), QString());
    EXPECT_EQ(recorder.clears, 1);
    // Without an owner's action it still answers.
    DebugCommandRunner bare([] {}, {}, {}, recorder.ports());
    // The second and third actions are empty here, so the runner has to check for a clear action
    // before it calls one.
    EXPECT_EQ(bare.run(QStringLiteral("clear")), QString());
}

// Each row switches off one or more conditions and names the refusal that must win. With neither
// navigator nor session, "tour play" reports the navigator, which pins the order of the checks.
TEST(DebugCommandRunner, RefusalsWhenTheAppIsNotReady) {
    struct Case {
        const char *line;
        bool navigator;
        // Turned into an emptied token below; true keeps the recorder's default token.
        bool signedIn;
        bool reporter;
        QString reply;
    };
    const Case cases[] = {
        {"tour play", false, true, true, "Navigator not ready"},
        // The navigator is checked before the session.
        {"tour play", false, false, true, "Navigator not ready"},
        {"tour play", true, false, true, "No active session — log in first"},
        {"tuli play", true, false, true, "No active session — log in first"},
        {"tuli", false, true, true, "Navigator not ready"},
        {"diag", true, true, false, "Diagnostics reporter not ready"},
        // Reset needs neither a navigator nor a session.
        {"tour reset", false, false, false, "Onboarding tour reset — shows again on next onboarding"},
    };
    for (const auto &c : cases) {
        Recorder recorder;
        recorder.navigatorReady = c.navigator;
        if (!c.signedIn) recorder.token.reset();
        recorder.reporter = c.reporter;
        auto runner = recorder.runner();
        EXPECT_EQ(runner.run(QString::fromUtf8(c.line)), c.reply) << c.line;
        // A refusal must also have no effect, so neither the tour nor the lab may have been
        // opened, whatever the reply says. For the "tour reset" row this also shows that a reset
        // does not start the tour.
        EXPECT_FALSE(recorder.calls.contains(QStringLiteral("replayTour"))) << c.line;
        EXPECT_FALSE(recorder.calls.contains(QStringLiteral("openMascotLab"))) << c.line;
    }
}

// Runs the whole command list against ports that were never filled in, so a new command that calls
// its port without checking it first is caught here as soon as its name is in the list.
TEST(DebugCommandRunner, EmptyPortsNeverThrow) {
    DebugCommandRunner runner([] {}, {}, {}, DebugCommandPorts{});
    // The added " 1" gives the commands an argument, so that host, for one, is not answered at
    // once with the usage line it gives when the argument is missing.
    for (const auto &name : DebugCommandRunner::commandNames())
        EXPECT_NO_THROW(runner.run(name + QStringLiteral(" 1"))) << name.toStdString();
    // A missing port counts as "not ready" and gets the same reply as a port that returns false.
    EXPECT_EQ(runner.run(QStringLiteral("tour")), QStringLiteral("Navigator not ready"));
    EXPECT_EQ(runner.run(QStringLiteral("diag")), QStringLiteral("Diagnostics reporter not ready"));
}

// A host that is not a bare host[:port] would let the token go somewhere the
// user did not type (a user part, a path) or over plain text.
TEST(DebugCommandRunner, RefusesHostsThatAreNotBareAddresses) {
    // Covers a user part, a scheme, a path, a query and a fragment, then malformed addresses.
    // Ports 0 and 65536 lie just outside the valid range 1 to 65535, "localhost:" has a colon but
    // no port, and "host:80:81" has two. Labels may not be empty or begin or end with a hyphen,
    // and brackets must close around a real IPv6 address. A scheme is refused even in front of the
    // production host.
    const char *refused[] = {
        "127.0.0.1:80@evil.example",
        "api.example.org@evil.example",
        "http://evil.example",
        "https://api.example.org",
        "evil.example/path",
        "evil.example?x=1",
        "evil.example#frag",
        "localhost:0",
        "localhost:65536",
        "localhost:",
        "-bad.example",
        "bad-.example",
        "[::1",
        "[not-an-address]:80",
        "a..b",
        "host:80:81",
    };
    for (const char *argument : refused) {
        Recorder recorder;
        auto runner = recorder.runner();
        EXPECT_EQ(runner.run(QStringLiteral("host ") + QString::fromUtf8(argument)), kHostUsage) << argument;
        // A refused argument must leave no trace: the host stays, no reconnect starts and the
        // owner hears of no change.
        EXPECT_EQ(recorder.host, QStringLiteral("api.example.org")) << argument;
        EXPECT_EQ(recorder.reconnects, 0) << argument;
        EXPECT_TRUE(recorder.hostChanges.isEmpty()) << argument;
    }
}

// Keywords match in any case and are replaced: "PROD" becomes the production host passed in,
// "LocalHost" becomes "localhost". Other valid hosts come back exactly as typed, so
// "staging.Example.org" keeps its capital. An empty or unacceptable argument gives nullopt rather
// than an empty string.
TEST(HostArgument, KeywordsAndBareHosts) {
    const QString prod = QStringLiteral("api.example.org");
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"prod", prod},
        {"PROD", prod},
        {"dev", QStringLiteral("localhost")},
        {"LocalHost", QStringLiteral("localhost")},
        {"localhost:8080", QStringLiteral("localhost:8080")},
        {"127.0.0.1:9000", QStringLiteral("127.0.0.1:9000")},
        {"[::1]:8080", QStringLiteral("[::1]:8080")},
        {"[::1]", QStringLiteral("[::1]")},
        {"staging.Example.org", QStringLiteral("staging.Example.org")},
        {"10.0.2.2", QStringLiteral("10.0.2.2")},
        {"", std::nullopt},
        {"ws://localhost", std::nullopt},
        {"user:pw@localhost", std::nullopt},
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(hostForArgument(QString::fromUtf8(argument), prod), expected) << argument;
}

// Descriptions line up because the command and its argument are padded to 25 characters after a
// two-space indent: "host <address>" has 14 and gets 11 spaces, "time <night|day|auto>" has 21 and
// gets 4.
TEST(DebugCommandRunner, HelpListsEveryCommandPadded) {
    const QStringList lines = DebugCommandRunner::helpText().split(QLatin1Char('\n'));
    // One heading plus eleven commands. With the heading at index 0, the command at table position
    // n (from 1) is found at index n, so a new or moved command shifts the indexes used below.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), QStringLiteral("COMMANDS"));
    EXPECT_EQ(lines.at(1), QStringLiteral("  host <address>           Switch backend and reconnect"));
    EXPECT_EQ(lines.at(3), QStringLiteral("  time <night|day|auto>    Override the time-of-day theme"));
    EXPECT_EQ(lines.at(7), QStringLiteral("  tuli <lab|play>          Open the Tuli lab, or \"play\" the onboarding"));
    EXPECT_EQ(lines.last(), QStringLiteral("  help                     Show this command list"));
    EXPECT_FALSE(DebugCommandRunner::helpText().endsWith(QLatin1Char('\n')));
    // The table and the completion list agree, in order.
    DebugCommandRunner runner([] {}, {}, {}, DebugCommandPorts{});
    QStringList names;
    for (const auto &command : runner.commands())
        names.append(command.name);
    // Help and completion draw on these names, so a command added to only one of the two lists, or
    // in another place, fails here.
    EXPECT_EQ(names, DebugCommandRunner::commandNames());
    EXPECT_EQ(names, (QStringList{"host", "reconnect", "time", "background", "like", "offline", "tuli", "tour", "diag",
                                  "clear", "help"}));
}

// The suggestion is only the missing rest of the word, and only when a single command matches:
// "re" gives "connect", but "t" fits time, tuli and tour and gives nothing. A trailing space, as
// in "re ", ends the word and with it the suggestion.
TEST(DebugCommandRunner, GhostSuggestion) {
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},     {"re", "connect"}, {"RE", "connect"}, {"t", ""},   {"tu", "li"},      {"clear", ""},
        {"he", "lp"}, {"h", ""},         {"x", ""},         {"re ", ""}, {"reconnect", ""}, {"b", "ackground"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(DebugCommandRunner::suggestion(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// A unique match is completed in lower case with a trailing space, ready for an argument, and
// leading blanks are dropped: "  TO" becomes "tour ". A full name such as "help" is still listed
// as candidate but yields no completion. Blank text lists all commands, whereas text past the
// first word, even just "help ", lists none.
TEST(DebugCommandRunner, TabCompletion) {
    struct Case {
        const char *text;
        // nullopt says there is nothing to complete, either because several names match, none
        // does, or the word is already whole.
        std::optional<QString> completed;
        QStringList candidates;
    };
    const Case cases[] = {
        {"", std::nullopt, DebugCommandRunner::commandNames()},
        {"   ", std::nullopt, DebugCommandRunner::commandNames()},
        {"t", std::nullopt, {"time", "tuli", "tour"}},
        {"to", QStringLiteral("tour "), {"tour"}},
        {"  TO", QStringLiteral("tour "), {"tour"}},
        {"he", QStringLiteral("help "), {"help"}},
        {"h", std::nullopt, {"host", "help"}},
        {"help", std::nullopt, {"help"}},
        {"help me", std::nullopt, {}},
        {"help ", std::nullopt, {}},
        {"zz", std::nullopt, {}},
        {"c", QStringLiteral("clear "), {"clear"}},
    };
    for (const auto &c : cases) {
        const auto [completed, candidates] = DebugCommandRunner::complete(QString::fromUtf8(c.text));
        EXPECT_EQ(completed, c.completed) << c.text;
        EXPECT_EQ(candidates, c.candidates) << c.text;
    }
}

// The prefix must hold for the whole list, not just its ends: in "abc", "xbc", "abd" the first and
// last share "ab", but the middle one shares nothing, so the result is empty. An empty list also
// gives an empty string.
TEST(DebugCommandRunner, CommonPrefix) {
    const std::pair<QStringList, const char *> cases[] = {
        {{}, ""},
        {{"tour"}, "tour"},
        {{"time", "tuli", "tour"}, "t"},
        {{"reconnect", "reconcile"}, "recon"},
        {{"abc", "xbc", "abd"}, ""},
        {{"help", "helpful"}, "help"},
    };
    for (const auto &[names, expected] : cases)
        EXPECT_EQ(DebugCommandRunner::_commonPrefix(names), QString::fromUtf8(expected))
            << names.join(',').toStdString();
}

// Before the application installs its ports, the commands that need no
// wiring still reach the process-wide services.
TEST(DebugCommandRunner, WithoutInstalledPortsTheProcessServicesAnswer) {
    DebugCommandRunner runner([] {});
    EXPECT_EQ(runner.run(QStringLiteral("offline on")), QStringLiteral("No-signal preview shown (tap to dismiss)"));
    // Asking the singleton itself proves that the command reached the process-wide service and did
    // not merely return the right words.
    EXPECT_TRUE(cv::debug::OfflinePreviewService::instance().shown());
    // Also cleans up: the singleton outlives this test, and a preview left showing would be seen
    // by later tests in the same process.
    EXPECT_EQ(runner.run(QStringLiteral("offline off")), QStringLiteral("No-signal preview hidden"));
    // The arguments here and in the next check are out of range, so the usage text shows that the
    // service answered without a valid preview or background being chosen.
    EXPECT_EQ(runner.run(QStringLiteral("like 7")), QStringLiteral("Usage: like <1-2>"));
    EXPECT_EQ(runner.run(QStringLiteral("background 9")), QStringLiteral("Usage: background <1|2|3>"));
    // The expected host is read from the configuration, so the check holds whatever host the
    // process is set to.
    EXPECT_EQ(runner.run(QStringLiteral("reconnect")),
              QStringLiteral("Reconnecting to ") + cv::AppConfig::host() + QStringLiteral("..."));
    EXPECT_EQ(runner.run(QStringLiteral("tour")), QStringLiteral("Navigator not ready"));
}
