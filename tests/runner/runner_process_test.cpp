// Starts the built executable as a separate process with the stand-in
// application library (fake_app/) as its "data/app.so", and checks what a
// user and the application would see: exit codes, messages, the window's
// place and size, and when it is shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "runner_process_support.h"

namespace {

using cv::test::Installation;
using cv::test::XvfbServer;

// Limit for a single wait on the child process, not for a whole test.
constexpr int kProcessTimeoutMs = 60000;

// What is left of a finished run. The defaults describe a run that never ended properly, so a
// forgotten assignment cannot look like success.
struct ProcessResult {
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
    // Last value of each "key: value" line of the standard output.
    std::map<std::string, std::string> reported;
    // Kept apart from `reported` because the key "argument" occurs once per argument and the map
    // would hold only the last one.
    QStringList reportedArguments;
};

// Runs the program to its end and collects its output. It blocks the caller, so a test that has to
// act while the program runs uses QProcess itself.
ProcessResult runProgram(const QString &executable, const QStringList &arguments,
                         const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(executable, arguments);
    ProcessResult run;
    run.finished = process.waitForFinished(kProcessTimeoutMs);
    // A program that hangs is killed and then waited for, so that its output can still be read and
    // no running process is left to the QProcess destructor.
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    // exitCode() means nothing after a crash or a kill, so these become -1, which no case expects.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Only the first ": " separates key and value: "argument: a: b" gives the key "argument"
        // and the value "a: b". Lines without the separator are skipped.
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        if (colon < 0) continue;
        const QString key = line.left(colon);
        const QString value = line.mid(colon + 2);
        if (key == QStringLiteral("argument")) run.reportedArguments << value;
        run.reported[key.toStdString()] = value.toStdString();
    }
    return run;
}

// The test's environment without any way to reach a display.
QProcessEnvironment withoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, or a value set for the test run itself, such as offscreen, would
    // let the program start without a display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QProcessEnvironment withPlatform(const QString &name, const QString &value) {
    // Starting from the stripped environment makes the given variable the only one of the three
    // that is set.
    QProcessEnvironment environment = withoutDisplay();
    environment.insert(name, value);
    return environment;
}

// Added to failed checks, since the child's own output is usually the only hint to what went wrong
// in it.
std::string describe(const ProcessResult &run) {
    return ("stdout:\n" + run.out + "\nstderr:\n" + run.err).toStdString();
}

// One way for the start to fail, with the exit code and the message that the user should get.
struct FailureCase {
    const char *name;
    const char *appLibrary; // "" for none
    QProcessEnvironment environment;
    QStringList arguments;
    int exitCode;
    const char *message; // expected in standard error
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FailureCase &value, std::ostream *out) { *out << value.name; }

class RunnerFailsToStart : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunnerFailsToStart, ExitsWithCodeAndMessage) {
    // An empty library name leaves the installation without data/app.so, which is what the case
    // "no_app_library" needs.
    Installation installation(QString::fromLatin1(GetParam().appLibrary));
    ASSERT_TRUE(installation.ok);
    const ProcessResult run = runProgram(installation.executable, GetParam().arguments, GetParam().environment);
    ASSERT_TRUE(run.finished) << describe(run);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << describe(run);
    // Every string contains the empty one, so a case with an empty message checks only the exit
    // code.
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(GetParam().message))) << describe(run);
}

// The first two cases differ in where the start fails: with no display variable at all, or with
// one naming a display, :4711, that is expected not to answer. The others use the offscreen
// platform to get past that point without an X server. Exit code 1 goes with a message from the
// runner, while 7 belongs to the application's own refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, RunnerFailsToStart,
    ::testing::Values(
        FailureCase{"no_display", CV_FAKE_APP_LIBRARY, withoutDisplay(), {}, 1, "no display is available"},
        FailureCase{"display_does_not_answer",
                    CV_FAKE_APP_LIBRARY,
                    withPlatform(QStringLiteral("DISPLAY"), QStringLiteral(":4711")),
                    {},
                    1,
                    "cannot open the main window"},
        FailureCase{"no_app_library",
                    "",
                    withPlatform(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")),
                    {},
                    1,
                    "cannot load the application library"},
        FailureCase{"app_library_without_entry_point",
                    CV_FAKE_APP_WITHOUT_ENTRY_LIBRARY,
                    withPlatform(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")),
                    {},
                    1,
                    "does not export corvantis_app_main"},
        FailureCase{"app_refuses_to_start",
                    CV_FAKE_APP_LIBRARY,
                    withPlatform(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")),
                    {QStringLiteral("--refuse-start")},
                    7,
                    ""},
        FailureCase{"app_throws_at_start",
                    CV_FAKE_APP_LIBRARY,
                    withPlatform(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")),
                    {QStringLiteral("--throw-at-start")},
                    1,
                    "the application failed to start: stand-in failure"}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(RunnerTermination, TerminationSignalEndsTheProgramCleanly) {
    Installation installation(QStringLiteral(CV_FAKE_APP_LIBRARY));
    ASSERT_TRUE(installation.ok);
    QProcess process;
    process.setProcessEnvironment(withPlatform(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")));
    process.start(installation.executable, {QStringLiteral("--stay-open")});
    QByteArray out;
    // Output can arrive in pieces, so it is gathered until the marker is complete. The wait
    // returns false on a timeout or when the program ends, which also ends the loop.
    while (!out.contains("shown-geometry") && process.waitForReadyRead(kProcessTimeoutMs))
        out += process.readAllStandardOutput();
    ASSERT_TRUE(out.contains("shown-geometry")) << out.toStdString();

    // Sent only after the window has reported its geometry, so the signal meets a program that is
    // up and not one still starting.
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(kProcessTimeoutMs));
    // A process that SIGTERM kills by default counts as crashed. A normal exit with code 0
    // therefore shows that the program took the signal and shut down by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// The parameter is an extra command line switch, or "" for none.
class RunnerUnderXvfb : public ::testing::TestWithParam<const char *> {};

// Either way of reporting the first frame: a moment after the start, or from
// the first paint of content added later to the still hidden window.
TEST_P(RunnerUnderXvfb, OpensWindowAfterFirstFrameAndExitsCleanly) {
    // Checked before the server starts, so that a missing package skips the test while a server
    // that does not come up fails it.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed; install the package xvfb (scripts/setup) to run this test";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not report its display";
    Installation installation(QStringLiteral(CV_FAKE_APP_LIBRARY));
    ASSERT_TRUE(installation.ok);

    // The second argument is not ASCII, so it also checks that the text survives the way through
    // the process boundary and back as UTF-8.
    QStringList arguments{QStringLiteral("--instance=demo"), QString::fromUtf8("grüße")};
    // Tests the first character: "" adds nothing, because an empty entry would be passed on as an
    // argument of its own.
    if (*GetParam()) arguments << QString::fromLatin1(GetParam());
    // Not const, because operator[] of the map inserts missing keys. A line that was never printed
    // reads as "".
    ProcessResult run =
        runProgram(installation.executable, arguments, withPlatform(QStringLiteral("DISPLAY"), server.display));

    ASSERT_TRUE(run.finished) << describe(run);
    EXPECT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.reportedArguments, arguments);
    EXPECT_EQ(run.reported["plugins"],
              "multi_window,file_selector,firebase_core,secure_storage,geolocation,local_notifications,"
              "audio_playback,audio_recorder,screen_retriever,share,system_tray,url_launcher,window_manager");
    // Found through the registry from inside the library: the interface's
    // type is recognised across the executable/library boundary.
    EXPECT_EQ(run.reported["available"], "multi_window,file_selector,firebase_core,secure_storage,geolocation,local_"
                                         "notifications,audio_playback,audio_recorder,"
                                         "screen_retriever,share,system_tray,url_launcher,window_manager");
    EXPECT_EQ(run.reported["window-manager"], "found");
    EXPECT_EQ(run.reported["window-id"], "0");
    EXPECT_EQ(run.reported["window-argument"], "");
    // The window must stay hidden both when the application starts and right up to its first
    // frame.
    EXPECT_EQ(run.reported["visible-at-entry"], "no");
    EXPECT_EQ(run.reported["visible-before-first-frame"], "no");
    // The server's screen is 1920x1080, so the window fits without being moved or shrunk: it ends
    // at 1290 across and 730 down.
    EXPECT_EQ(run.reported["shown-geometry"], "10,10 1280x720") << describe(run);
    // A close that the application prevents must leave the window open. Together with exit code 0
    // this shows that the program still ended properly later.
    EXPECT_EQ(run.reported["visible-after-prevented-close"], "yes");
    EXPECT_EQ(run.reported["close-handler"], "called");
}

INSTANTIATE_TEST_SUITE_P(FirstFrame, RunnerUnderXvfb, ::testing::Values("", "--first-frame-from-paint"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // switch itself cannot serve as the name.
                             return std::string(*info.param ? "from_first_paint" : "after_start");
                         });

} // namespace
