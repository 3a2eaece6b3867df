/*
 * Keeps the process-wide handler for failures of detached tasks, with the exception text and clock
 * delay used by asynchronous code.
 */
#include "util/async.h"

#include <QDebug>

namespace cv {

namespace {
DetachedFailureHandler &handler() {
    static DetachedFailureHandler current;
    return current;
}
} // namespace

void setDetachedFailureHandler(DetachedFailureHandler h) { handler() = std::move(h); }

void reportDetachedFailure(const QString &what, const QString &error) {
    if (handler()) {
        handler()(what, error);
    } else {
        qWarning().noquote() << what << "failed:" << error;
    }
}

QString currentExceptionText() {
    try {
        // Rethrows the exception in flight to sort it by type; with none in flight, this
        // terminates the program.
        throw;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<void> delay(qint64 ms) {
    Deferred<void> done;
    // The captured copy shares its state with `done`, so resolving it resumes this coroutine.
    Clock::instance().schedule(ms, [done]() mutable { done.resolve(); });
    co_await done;
}

} // namespace cv
