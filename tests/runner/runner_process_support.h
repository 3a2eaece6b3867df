#pragma once
// Helpers of the process tests: a private copy of the built executable with
// an application library of the test's choice, and a private X server.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace cv::test {

// A copy of the executable in a folder of its own, with the given library as
// its application library (none when `appLibrary` is empty).
class Installation {
public:
    explicit Installation(const QString &appLibrary) {
        executable = _dir.filePath(QStringLiteral("corvantis"));
        ok = QFile::copy(QStringLiteral(CV_RUNNER_EXECUTABLE), executable);
        if (!appLibrary.isEmpty())
            ok = ok && QDir(_dir.path()).mkdir(QStringLiteral("data")) &&
                 QFile::copy(appLibrary, _dir.filePath(QStringLiteral("data/app.so")));
    }
    QString executable;
    bool ok = false;

private:
    QTemporaryDir _dir;
};

// A private X server for one test, on a display number it picks itself.
class XvfbServer {
public:
    static bool isInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    bool start() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty()) return false;
        _process.start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp")});
        while (_process.waitForReadyRead(10000)) {
            _buffer += _process.readAllStandardOutput();
            if (_buffer.contains('\n')) {
                display = QStringLiteral(":") + QString::fromLatin1(_buffer.trimmed());
                return true;
            }
        }
        return false;
    }
    ~XvfbServer() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(5000)) _process.kill();
        _process.waitForFinished();
    }
    QString display;

private:
    QProcess _process;
    QByteArray _buffer;
};

} // namespace cv::test
