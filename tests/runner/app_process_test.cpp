// Starts the built executable with the real application library in private
// folders and ends it the ways a user and the session do: closing the window
// (the test's display has no tray, so closing quits) and SIGTERM. Each ends
// with exit code 0 and a complete log; a start that cannot finish ends with
// its message and exit code 1 instead of leaving a process without a window.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "runner_process_support.h"
#include "x11_close_request.h"

namespace {

using cv::test::Installation;
using cv::test::XvfbServer;

constexpr int kTimeoutMs = 60000;

class RealApplication : public ::testing::Test {
protected:
    ~RealApplication() override {
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        process.waitForFinished();
    }

    // Private folders for everything the application stores, and a server
    // address where nothing listens.
    QProcessEnvironment environment(const QString &platformVariable, const QString &value) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "INSTANCE_ID"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(platformVariable, value);
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("APPDATA"), folder.filePath(QStringLiteral("roaming")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), folder.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("CORVANTIS_BACKEND_HOST"), QStringLiteral("127.0.0.1:9"));
        return environment;
    }
    QProcessEnvironment offscreen() const {
        return environment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    void start(const QProcessEnvironment &environment) {
        ASSERT_TRUE(installation.ok);
        process.setProcessEnvironment(environment);
        process.start(installation.executable, {QStringLiteral("--instance=test")});
        ASSERT_TRUE(process.waitForStarted(kTimeoutMs));
    }

    // Reads the output until `condition` holds on it; false when the process
    // ends or the time is up first.
    bool readUntil(const std::function<bool()> &condition) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!condition()) {
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        return true;
    }
    QString logPath() const { return folder.filePath(QStringLiteral("roaming/Corvantis/corvantis.log")); }
    // Running once the log's periodic flush has written the session banner:
    // the logger is up and the event loop turns.
    bool waitUntilLogging() {
        return readUntil([this] {
            QFile log(logPath());
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("=== Session started");
        });
    }

    bool finish() {
        const bool finished = process.waitForFinished(kTimeoutMs);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return finished;
    }

    // The last line the application logged: every log line but the session
    // banner is also printed on the standard output.
    QByteArray lastLoggedLine() const {
        QByteArray last;
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith('[') || line.startsWith("  \xe2\x94\x94")) last = line;
        return last;
    }
    QByteArray lastLineOfLogFile() const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly)) return "(no log file)";
        const QList<QByteArray> lines = log.readAll().split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line)
            if (!line->isEmpty()) return *line;
        return {};
    }

    void expectCleanEnd() {
        ASSERT_TRUE(finish()) << describe();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << describe();
        EXPECT_EQ(process.exitCode(), 0) << describe();
        EXPECT_FALSE(lastLoggedLine().isEmpty()) << describe();
        EXPECT_EQ(lastLineOfLogFile(), lastLoggedLine()) << describe();
    }

    std::string describe() const { return ("stdout:\n" + out + "\nstderr:\n" + err).toStdString(); }

    QTemporaryDir folder;
    Installation installation{QStringLiteral(CV_APP_LIBRARY)};
    QProcess process;
    QByteArray out;
    QByteArray err;
};

TEST_F(RealApplication, TerminationSignalEndsWithCodeZeroAndTheWholeLog) {
    start(offscreen());
    ASSERT_TRUE(waitUntilLogging()) << describe();
    process.terminate(); // SIGTERM
    expectCleanEnd();
}

TEST_F(RealApplication, ClosingTheWindowWithoutATrayQuitsWithCodeZero) {
    if (!XvfbServer::isInstalled() || !cv::test::canRequestWindowClose())
        GTEST_SKIP() << "needs Xvfb and the X client library (packages xvfb, libxcb1-dev)";
    XvfbServer server;
    ASSERT_TRUE(server.start()) << "Xvfb did not report its display";
    start(environment(QStringLiteral("DISPLAY"), server.display));
    // The window is mapped once the first frame is painted; then ask it to
    // close like a window manager's close button.
    ASSERT_TRUE(readUntil([&] { return cv::test::requestWindowClose(server.display, process.processId()) > 0; }))
        << describe();
    expectCleanEnd();
}

// Recording and the position are opened at their first use: the start loads
// neither Qt Multimedia (with PulseAudio and its codecs) nor Qt Positioning.
TEST_F(RealApplication, TheStartLoadsNeitherRecordingNorPositionLibraries) {
    start(offscreen());
    ASSERT_TRUE(waitUntilLogging()) << describe();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    for (const char *library : {"libQt6Multimedia", "libpulse", "libQt6Positioning"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    process.terminate();
    expectCleanEnd();
}

// The application-support folder cannot be created below a regular file.
TEST_F(RealApplication, StartThatCannotFinishExitsWithItsMessage) {
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QProcessEnvironment environment = offscreen();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("file/data")));
    start(environment);
    ASSERT_TRUE(finish()) << "still running after a failed start\n" << describe();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << describe();
    EXPECT_EQ(process.exitCode(), 1) << describe();
    EXPECT_TRUE(err.contains("Corvantis could not start: ")) << describe();
}

} // namespace
