#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "app/error_hooks.h"
#include "data/services/core/logger.h"
#include "support/task_runner.h"

using namespace cv;

namespace {

class ErrorHooksTest : public ::testing::Test {
protected:
    void SetUp() override { Logger::resetForTests(); }
    void TearDown() override {
        setErrorReportSink(nullptr);
        Logger::resetForTests();
    }

    static qsizetype linesEndingWith(const QString &text) {
        qsizetype count = 0;
        for (const QString &line : Logger::buffer())
            if (line.endsWith(text)) ++count;
        return count;
    }
};

} // namespace

// Each engine window runs the start-up: a second install must not make the
// handler its own predecessor (endless recursion) nor log a message twice.
TEST_F(ErrorHooksTest, InstallingTwiceHandlesEachMessageOnce) {
    installErrorHooks();
    installErrorHooks();
    int reports = 0;
    setErrorReportSink([&](const QString &, const QString &, const QString &, const QString &) { ++reports; });

    qWarning("a warning after a second install");
    qCritical("a critical after a second install");

    EXPECT_EQ(linesEndingWith(QStringLiteral("Qt error: a critical after a second install")), 1);
    EXPECT_EQ(reports, 1);
}

// The logger and the reporter are used from the main thread only: a message
// raised on another thread reaches them there.
TEST_F(ErrorHooksTest, MessageFromAnotherThreadIsHandledOnTheMainThread) {
    installErrorHooks();
    QThread *loggedOn = nullptr;
    QThread *reportedOn = nullptr;
    QObject listening; // ends the connection with the test
    QObject::connect(
        Logger::stream(), &LogStream::line, &listening,
        [&](const QString &line) {
            if (line.endsWith(QStringLiteral("Qt error: from a worker"))) loggedOn = QThread::currentThread();
        },
        Qt::DirectConnection);
    setErrorReportSink([&](const QString &, const QString &, const QString &message, const QString &) {
        if (message == QStringLiteral("from a worker")) reportedOn = QThread::currentThread();
    });

    std::unique_ptr<QThread> worker(QThread::create([] { qCritical("from a worker"); }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));

    ASSERT_TRUE(cv::test::waitUntil([&] { return loggedOn && reportedOn; }));
    EXPECT_EQ(loggedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(linesEndingWith(QStringLiteral("Qt error: from a worker")), 1);
}
