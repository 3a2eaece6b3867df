/*
 * Checks the static Logger through its line format, its in-memory buffer, its live listeners and
 * its log file. That state is shared by the whole process, so the fixture resets it around each
 * test and puts APPDATA back afterwards. The file test has to point APPDATA at its temporary
 * directory before init, and it reads the file only once close has finished.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

#include "util/private_files.h"

#include "data/services/core/logger.h"
#include "support/task_runner.h"

using namespace cv;

namespace {
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Logger::resetForTests();
        savedAppData = qgetenv("APPDATA");
    }
    void TearDown() override {
        Logger::resetForTests();
        qputenv("APPDATA", savedAppData);
    }
    QByteArray savedAppData;
};
} // namespace

TEST_F(LoggerTest, FormatsLinesWithTwoDigitTimes) {
    EXPECT_EQ(Logger::formatLine("DEBUG", "hello", QTime(9, 5, 3)), "[09:05:03 DEBUG] hello");
    EXPECT_EQ(Logger::formatLine("ERROR", "bad", QTime(23, 59, 0)), "[23:59:00 ERROR] bad");
}

TEST_F(LoggerTest, BufferKeepsTheLast500Lines) {
    for (int i = 1; i <= 501; ++i)
        Logger::debug(QString::number(i));
    const QStringList lines = Logger::buffer();
    ASSERT_EQ(lines.size(), 500);
    EXPECT_TRUE(lines.first().endsWith(" DEBUG] 2"));
    EXPECT_TRUE(lines.last().endsWith(" DEBUG] 501"));
}

TEST_F(LoggerTest, ErrorWithCauseAddsASecondLineAndReachesStreamAndHook) {
    QStringList streamed, hooked;
    QObject::connect(Logger::stream(), &LogStream::line, Logger::stream(),
                     [&](const QString &line) { streamed << line; });
    Logger::setLogWindowHook([&](const QString &line) { hooked << line; });
    Logger::error("Sync failed", QString("timeout"));
    Logger::clearLogWindowHook();
    // The stream is its own context object, so the connection would not end with this test. Both
    // listeners write into local lists captured by reference and have to be removed before those
    // lists go out of scope.
    QObject::disconnect(Logger::stream(), nullptr, Logger::stream(), nullptr);
    const QStringList lines = Logger::buffer();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(" ERROR] Sync failed"));
    EXPECT_EQ(lines[1], QString::fromUtf8("  \u2514\u2500 timeout"));
    EXPECT_EQ(streamed, lines);
    EXPECT_EQ(hooked, lines);
}

TEST_F(LoggerTest, AppendsToTheSharedFileWithABanner) {
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    // This only names the path; the directory is made before the file is opened for writing.
    QFile existing(QDir(dir.path()).filePath("Corvantis/corvantis.log"));
    QDir().mkpath(QDir(dir.path()).filePath("Corvantis"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("earlier instance\n");
    existing.close();

    cv::test::runTask(Logger::init());
    Logger::debug("first");
    cv::test::runTask(Logger::close());

    // Owner-only, also for a log an earlier release left readable by others.
    EXPECT_EQ(QFileInfo(existing.fileName()).permissions() & private_files::kGroupAndOthers, 0);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(existing.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "earlier instance");
    EXPECT_TRUE(lines[1].startsWith("=== Session started ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" ===")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" DEBUG] first"));
    // The banner's time has milliseconds and no zone.
    EXPECT_EQ(lines[1].size(), QString("=== Session started 2026-03-01T14:05:09.123 ===").size());
}
