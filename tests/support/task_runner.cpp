/*
 * Polls a condition while pumping the Qt event loop, and finds the test data folder from the
 * environment or a compiled-in default.
 */
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace cv::test {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // Tested after the condition, so one that already holds succeeds even with a timeout of 0.
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

QString testDataDir() {
    const QByteArray env = qgetenv("CV_TESTDATA_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStringLiteral(CV_TESTDATA_DIR);
}

} // namespace cv::test
