#include "app/error_hooks.h"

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

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (previousHandler) previousHandler(type, context, message);
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    QString where;
    if (context.file) where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
    handleFrameworkError(message, where);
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
    previousHandler = qInstallMessageHandler(messageHandler);
    setDetachedFailureHandler([](const QString &what, const QString &error) {
        handlePlatformError(what + QStringLiteral(": ") + error, {});
    });
}

} // namespace cv
