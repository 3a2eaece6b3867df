#pragma once
// The program's one log. Every line goes to standard output, a buffer of the
// last 500 lines (the debug console), a broadcast signal, the console-window
// hook while one is set, and the shared file "Corvantis/corvantis.log" in the
// roaming application data, flushed every 2 s. Logging never fails its caller.
// Never log tokens, keys, passwords or message texts.

#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace cv {

// Emits every new line; late listeners see only later lines.
class LogStream : public QObject {
    Q_OBJECT
signals:
    void line(const QString &line);
};

class Logger {
public:
    static constexpr int kBufferLimit = 500;

    // Opens the log file (when a folder is known), starts the flush timer and
    // writes the session banner. Completes without pausing.
    static QCoro::Task<void> init();
    static QCoro::Task<void> close();

    static void debug(const QString &message);
    static void error(const QString &message, const std::optional<QString> &cause = std::nullopt);

    static QStringList buffer();
    static LogStream *stream();

    // Set by the console window while it is open.
    static void setLogWindowHook(std::function<void(const QString &)> hook);
    static void clearLogWindowHook();
    static bool hasLogWindowHook();

    // Folder of the log file: APPDATA + "/Corvantis" when APPDATA is set,
    // else the platform's per-user data folder + "/Corvantis".
    static QString logFolder();
    static QString logFilePath();

    // Formats one line the way the log does (exposed for tests).
    static QString formatLine(const char *level, const QString &message, const QTime &time);

    // Tests only: forgets the buffer and closes the file.
    static void resetForTests();

private:
    static void _append(const QString &line);
};

} // namespace cv
