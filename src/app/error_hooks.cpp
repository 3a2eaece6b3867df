#include "app/error_hooks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

#include "data/services/core/logger.h"
#include "util/async.h"

namespace cv {

namespace {
ErrorReportSink &sink() {
    static ErrorReportSink current;
    return current;
}

QtMessageHandler previousHandler = nullptr;
// Set while this thread is inside the handler: a message raised by the
// logging itself goes only to the previous handler.
thread_local bool handling = false;

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (previousHandler) previousHandler(type, context, message);
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    if (handling) return;
    handling = true;
    QString where;
    if (context.file) where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    // The logger and the reporter live on the main thread.
    QCoreApplication *application = QCoreApplication::instance();
    if (application && QThread::currentThread() != application->thread()) {
        QMetaObject::invokeMethod(
            application, [message, where] { handleFrameworkError(message, where); }, Qt::QueuedConnection);
    } else {
        handleFrameworkError(message, where);
    }
    handling = false;
}
} // namespace

void setErrorReportSink(ErrorReportSink s) { sink() = std::move(s); }

void reportError(const QString &level, const QString &eventType, const QString &message, const QString &stack) {
    if (sink()) sink()(level, eventType, message, stack);
}

void handleFrameworkError(const QString &error, const QString &stack) {
    Logger::error(QStringLiteral("Qt error: ") + error, stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
    reportError(QStringLiteral("error"), QString::fromLatin1(kFrameworkErrorEventType), error, stack);
}

bool handlePlatformError(const QString &error, const QString &stack) {
    Logger::error(QStringLiteral("Uncaught platform error: ") + error,
                  stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
    reportError(QStringLiteral("fatal"), QStringLiteral("uncaught_error"), error, stack);
    return true;
}

void installErrorHooks() {
    // Every engine window runs the start-up; a second install would make the
    // handler its own predecessor.
    static bool installed = false;
    if (installed) return;
    installed = true;
    previousHandler = qInstallMessageHandler(messageHandler);
    setDetachedFailureHandler([](const QString &what, const QString &error) {
        handlePlatformError(what + QStringLiteral(": ") + error, {});
    });
}

} // namespace cv
