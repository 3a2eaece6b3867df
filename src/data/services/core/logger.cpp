/*
 * Sends each log line to a capped in-memory buffer, a Qt signal, an optional hook and a file, all
 * held in one state object shared by the static methods. debug and error format a line, print it
 * and pass it to _append, which serves the other receivers in a fixed order. Until init has opened
 * the file, and again after close, only the file write is skipped; the rest works without any
 * set-up call.
 */
#include "data/services/core/logger.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "util/async.h"
#include "util/date_time.h"
#include "util/private_files.h"

namespace cv {

namespace {
struct LoggerState {
    std::deque<QString> buffer;
    LogStream *stream = nullptr;
    std::function<void(const QString &)> hook;
    std::unique_ptr<QFile> file;
    std::unique_ptr<QTimer> flushTimer;
};

LoggerState &state() {
    // Built at the first call, so a line logged while other static objects are still being
    // constructed finds a ready state.
    static LoggerState s;
    return s;
}

void writeToSink(const QString &line) {
    auto &s = state();
    if (!s.file) return;
    // QFile buffers in memory; the disk is reached on the periodic flush.
    s.file->write(line.toUtf8());
    s.file->write("\n", 1);
}

void flushSink() {
    auto &s = state();
    if (s.file) s.file->flush();
}

void print(const QString &line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
}
} // namespace

QString Logger::logFolder() {
    const QString appData = qEnvironmentVariable("APPDATA").trimmed();
    // An APPDATA of blanks counts as unset, because the value is trimmed first.
    if (!appData.isEmpty()) return QDir(appData).filePath(QStringLiteral("Corvantis"));
    const QString generic = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (generic.isEmpty()) return {};
    return QDir(generic).filePath(QStringLiteral("Corvantis"));
}

QString Logger::logFilePath() {
    const QString folder = logFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("corvantis.log"));
}

QCoro::Task<void> Logger::init() {
    auto &s = state();
    // A repeated call ends here while the file is open, so there is no second handle, timer or
    // banner. The early returns below leave the file null, and logging goes on without the disk.
    if (s.file) co_return;
    const QString folder = logFolder();
    if (folder.isEmpty()) co_return;
    if (!private_files::ensureFolder(folder)) co_return;
    auto file = std::make_unique<QFile>(QDir(folder).filePath(QStringLiteral("corvantis.log")));
    // The log holds account ids and message metadata: owner-only, also when
    // an earlier release created it with the umask.
    if (!file->open(QIODevice::Append | QIODevice::WriteOnly, private_files::kOwnerOnlyFile)) co_return;
    file->setPermissions(private_files::kOwnerOnlyFile);
    // Stored only after a successful open, so a non-null file in the state is an open one.
    s.file = std::move(file);
    s.flushTimer = std::make_unique<QTimer>();
    s.flushTimer->setInterval(2000);
    QObject::connect(s.flushTimer.get(), &QTimer::timeout, [] { flushSink(); });
    s.flushTimer->start();
    // Goes straight to _append, so the banner is not printed to standard output.
    _append(QStringLiteral("=== Session started %1 ===").arg(DateTime::now().toLocal().toIso8601().left(23)));
    co_return;
}

QCoro::Task<void> Logger::close() {
    auto &s = state();
    s.flushTimer.reset();
    if (s.file) {
        s.file->flush();
        s.file->close();
        s.file.reset();
    }
    co_return;
}

QString Logger::formatLine(const char *level, const QString &message, const QTime &time) {
    // Gives for example "[09:05:07 DEBUG] text". The three values are filled in by one arg call,
    // so a "%1" inside the message stays as it is.
    return QStringLiteral("[%1 %2] %3").arg(time.toString(QStringLiteral("HH:mm:ss")), QLatin1String(level), message);
}

void Logger::debug(const QString &message) {
    const QString line = formatLine("DEBUG", message, Clock::instance().now().toLocalTime().time());
    print(line);
    _append(line);
}

void Logger::error(const QString &message, const std::optional<QString> &cause) {
    const QString line = formatLine("ERROR", message, Clock::instance().now().toLocalTime().time());
    print(line);
    _append(line);
    // The cause is a line of its own and takes a second place in the buffer.
    if (cause) {
        const QString causeLine = QStringLiteral("  \u2514\u2500 ") + *cause;
        print(causeLine);
        _append(causeLine);
    }
}

void Logger::_append(const QString &line) {
    auto &s = state();
    s.buffer.push_back(line);
    while (s.buffer.size() > static_cast<size_t>(kBufferLimit))
        s.buffer.pop_front();
    // The line is already in the buffer here, so a directly connected slot that calls buffer()
    // finds it there.
    emit stream()->line(line);
    if (s.hook) s.hook(line);
    writeToSink(line);
}

QStringList Logger::buffer() {
    const auto &b = state().buffer;
    return QStringList(b.begin(), b.end());
}

LogStream *Logger::stream() {
    auto &s = state();
    // Created on first demand and not deleted by close or resetForTests, so listeners stay
    // connected across both.
    if (!s.stream) s.stream = new LogStream();
    return s.stream;
}

void Logger::setLogWindowHook(std::function<void(const QString &)> hook) { state().hook = std::move(hook); }
void Logger::clearLogWindowHook() { state().hook = nullptr; }
bool Logger::hasLogWindowHook() { return static_cast<bool>(state().hook); }

void Logger::resetForTests() {
    auto &s = state();
    s.buffer.clear();
    s.hook = nullptr;
    s.flushTimer.reset();
    if (s.file) s.file->close();
    s.file.reset();
}

} // namespace cv
